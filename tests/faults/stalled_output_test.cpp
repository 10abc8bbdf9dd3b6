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
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include "byte_difference.h"
#include "run_program.h"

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

int checked(int result, const char* what)
{
    if (result < 0) throw std::runtime_error(std::string{what} + " failed");
    return result;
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

int file_holding(std::string_view bytes)
{
    char name[] = "/tmp/stalled_output_XXXXXX";
    const int fd = checked(mkstemp(name), "mkstemp");
    unlink(name);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("write");
    lseek(fd, 0, SEEK_SET);
    return fd;
}

struct Ends {
    int program_side = -1;
    int reader_side = -1;
};

Ends stalled_sink(Sink sink)
{
    if (sink == Sink::pipe) {
        int ends[2];
        checked(pipe(ends), "pipe");
        fcntl(ends[1], F_SETPIPE_SZ, 4096);
        return {ends[1], ends[0]};
    }
    const int master = checked(posix_openpt(O_RDWR | O_NOCTTY), "posix_openpt");
    checked(grantpt(master), "grantpt");
    checked(unlockpt(master), "unlockpt");
    const int slave = checked(open(ptsname(master), O_RDWR | O_NOCTTY), "open of the terminal");
    termios mode{};
    checked(tcgetattr(slave, &mode), "tcgetattr");
    cfmakeraw(&mode);
    checked(tcsetattr(slave, TCSANOW, &mode), "tcsetattr");
    return {slave, master};
}

int unread_bytes(int fd)
{
    int unread = 0;
    ioctl(fd, FIONREAD, &unread);
    return unread;
}

// CPU time the process has used so far, in clock ticks.
long cpu_ticks(pid_t process)
{
    std::ifstream stat{"/proc/" + std::to_string(process) + "/stat"};
    std::string line;
    std::getline(stat, line);
    // After the command's closing parenthesis come the state (field 3) and
    // the rest; utime and stime are fields 14 and 15.
    std::istringstream fields{line.substr(line.rfind(')') + 1)};
    std::string field;
    long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14) ticks += std::stol(field);
    return ticks;
}

// Waits until neither the output nor the program's CPU time has moved for a
// while: the program is blocked, and not still filling blocks of its own
// behind a sink that has stopped taking them.
bool wait_until_stalled(int reader_side, pid_t program)
{
    std::pair<int, long> last{-1, -1};
    auto unchanged_since = std::chrono::steady_clock::now();
    for (const auto give_up = unchanged_since + 10s; std::chrono::steady_clock::now() < give_up;) {
        std::this_thread::sleep_for(10ms);
        const std::pair<int, long> now{unread_bytes(reader_side), cpu_ticks(program)};
        if (now != last) {
            last = now;
            unchanged_since = std::chrono::steady_clock::now();
        } else if (now.first > 0 && std::chrono::steady_clock::now() - unchanged_since > 300ms) {
            return true;
        }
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

    const int input = file_holding(source);
    const Ends output = stalled_sink(GetParam().sink);
    const pid_t child = checked(fork(), "fork");
    if (child == 0) {
        std::signal(SIGINT, SIG_DFL);
        dup2(input, STDIN_FILENO);
        dup2(output.program_side, STDOUT_FILENO);
        close_range(3, ~0u, 0);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input);
    close(output.program_side);

    ASSERT_TRUE(wait_until_stalled(output.reader_side, child));
    kill(child, SIGINT);
    int wait_status = 0;
    bool ended = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 3s;
         !ended && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms))
        ended = waitpid(child, &wait_status, WNOHANG) == child;
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &wait_status, 0);
    }
    const std::string reached = read_to_end(output.reader_side);
    close(output.reader_side);

    EXPECT_TRUE(ended) << "still running 3 s after the break";
    ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
    EXPECT_EQ(WEXITSTATUS(wait_status), 255);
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
