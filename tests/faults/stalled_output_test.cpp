// A keyboard break while the output is stalled (its reader stopped reading,
// so the program is blocked handing output on) ends the run at once with
// status 255, not at a second break and not by the signal; what reached the
// output is the start of the listing, whole. A long listing stalls the
// program while it still compiles; a short one, to a pipe, once it has
// compiled all and waits for its last blocks to go.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include "byte_difference.h"
#include "child_process.h"
#include "files.h"
#include "process_state.h"
#include "run_program.h"
#include "terminal.h"

namespace {

using namespace std::chrono_literals;

enum class Sink { pipe, terminal };

struct StalledCase {
    const char* program;
    Sink sink;
    int terms;  // of the source, each a few listing lines
};

void PrintTo(const StalledCase& c, std::ostream* os)
{
    *os << c.program << (c.sink == Sink::pipe ? " to a pipe, " : " to a terminal, ") << c.terms << " terms";
}

constexpr int many_terms = 120000;  // three times the listing that the sink and the program's blocks hold
constexpr int few_terms = 400;     // more than a pipe holds, less than the program's blocks

std::string source_of(std::string_view program, int terms)
{
    if (program == "progcomp") {
        std::string source = "BEGIN\n";
        for (int i = 0; i < terms; ++i) source += "x:=1;\n";
        return source + "END.\n";
    }
    std::string source = "a:=b";
    for (int i = 0; i < terms; ++i) source += program == "spacedcomp" ? " + b" : "+b";
    return source + "\n";
}

struct Ends {
    int program_side = -1;
    int reader_side = -1;
};

// A sink that the test does not read until the program has ended.
Ends stalled_sink(Sink sink)
{
    if (sink == Sink::pipe) {
        int ends[2];
        checked(pipe2(ends, O_CLOEXEC), "pipe");
        fcntl(ends[1], F_SETPIPE_SZ, 4096);
        return {ends[1], ends[0]};
    }
    const Terminal terminal = open_terminal(false);
    return {terminal.slave, terminal.master};
}

int unread_bytes(int fd)
{
    int unread = 0;
    ioctl(fd, FIONREAD, &unread);
    return unread;
}

// Waits until the program is blocked handing output on: every thread asleep,
// one in its write, the sink holding output, and no thread run between two
// looks. A program still filling blocks of its own behind a sink that has
// stopped taking them is not blocked yet.
bool wait_until_stalled(int reader_side, pid_t program)
{
    std::optional<std::string> last;
    for (const auto give_up = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < give_up;
         std::this_thread::sleep_for(2ms)) {
        std::optional<std::string> now = asleep_writing_output(program);
        if (now && now == last && unread_bytes(reader_side) > 0) return true;
        last = std::move(now);
    }
    return false;
}

std::string read_to_end(int fd)
{
    std::string bytes;
    char block[4096];
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) bytes.append(block, static_cast<std::size_t>(n));
    return bytes;
}

class StalledOutput : public testing::TestWithParam<StalledCase> {};

TEST_P(StalledOutput, BreakEndsTheRunAtOnceWith255)
{
    const std::string path = compiler_path(GetParam().program);
    const std::string source = source_of(GetParam().program, GetParam().terms);
    const ProgramRun reference = run_program(path, source);
    ASSERT_EQ(reference.status, 0);

    const int input = anonymous_file();
    write_all(input, source);
    lseek(input, 0, SEEK_SET);
    const int errors = anonymous_file();
    const Ends output = stalled_sink(GetParam().sink);
    WatchedChild child{start_child(path, {.input = input, .output = output.program_side, .errors = errors, .file_size_limit = std::nullopt})};
    close(input);
    close(output.program_side);

    ASSERT_TRUE(wait_until_stalled(output.reader_side, child.pid()));
    child.signal(SIGINT);
    const bool ended = child.await(std::chrono::steady_clock::now() + 3s);
    if (!ended) child.kill_and_collect();
    ProgramRun run;
    child.record(run);
    const std::string reached = read_to_end(output.reader_side);
    close(output.reader_side);
    run.errors = read_back(errors);
    close(errors);

    EXPECT_TRUE(ended) << "still running 3 s after the break";
    ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.errors, "");
    EXPECT_LT(reached.size(), reference.output.size());
    EXPECT_EQ(reached, reference.output.substr(0, reached.size()))
        << describe_difference(reference.output.substr(0, reached.size()), reached);
}

std::vector<StalledCase> all_cases()
{
    std::vector<StalledCase> cases;
    for (const char* program : {"progcomp", "spacedcomp", "barecomp"})
        for (const StalledCase c : {StalledCase{program, Sink::pipe, many_terms}, StalledCase{program, Sink::pipe, few_terms},
                                    StalledCase{program, Sink::terminal, many_terms}})
            cases.push_back(c);
    return cases;
}

std::string case_name(const testing::TestParamInfo<StalledCase>& info)
{
    return std::string{info.param.program} + (info.param.sink == Sink::pipe ? "_pipe_" : "_terminal_") +
           std::to_string(info.param.terms) + "_terms";
}

INSTANTIATE_TEST_SUITE_P(Programs, StalledOutput, testing::ValuesIn(all_cases()), case_name);

}  // namespace
