// Whatever descriptor 3 is, a trace variant keeps every stop rule of its
// program: a keyboard break ends it with 255 though the trace's reader has
// stopped reading, and a reader that left the descriptor non-blocking gets
// the whole trace, however slowly it reads.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "byte_difference.h"
#include "child_process.h"
#include "files.h"
#include "process_state.h"
#include "run_program.h"

namespace {

using namespace std::chrono_literals;

// A listing and a trace far past what a pipe holds.
std::string long_source(std::string_view program)
{
    if (program == "progcomp") {
        std::string source = "BEGIN\n";
        for (int i = 0; i < 20000; ++i) source += "x:=x+1;\n";
        return source + "END.\n";
    }
    std::string source = "a:=b";
    for (int i = 0; i < 20000; ++i) source += "+b";
    return source + "\n";
}

struct Pipe {
    int reader = -1;
    int writer = -1;
    Pipe()
    {
        int ends[2];
        checked(pipe2(ends, O_CLOEXEC), "pipe");
        reader = ends[0];
        writer = ends[1];
        fcntl(writer, F_SETPIPE_SZ, 4096);
    }
    ~Pipe()
    {
        for (const int end : {reader, writer})
            if (end >= 0) close(end);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

// Polls `ready` every 2 ms for up to 10 s.
template <typename Ready>
bool wait_for(Ready ready)
{
    for (const auto give_up = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < give_up;
         std::this_thread::sleep_for(2ms))
        if (ready()) return true;
    return false;
}

// The trace variant started on the source, its standard output and error on
// files of their own, descriptor 3 on `trace`.
struct Started {
    int output = anonymous_file();
    int errors = anonymous_file();
    pid_t child = -1;

    Started(std::string_view program, std::string_view source, int trace)
    {
        const int input = anonymous_file();
        write_all(input, source);
        lseek(input, 0, SEEK_SET);
        child = start_program(trace_variant_path(program), {}, input, output, errors, trace);
        close(input);
    }
    ~Started()
    {
        close(output);
        close(errors);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
};

class TraceDescriptor : public testing::TestWithParam<const char*> {};

TEST_P(TraceDescriptor, ABreakEndsTheRunWith255ThoughTheTraceIsNotRead)
{
    const std::string source = long_source(GetParam());
    const ProgramRun reference = run_program(compiler_path(GetParam()), source);
    ASSERT_EQ(reference.status, 0);

    Pipe trace;
    const Started started{GetParam(), source, trace.writer};
    const pid_t child = started.child;
    WatchedChild program{child};
    ASSERT_TRUE(wait_for([&] { return waits_in_write(child, 3); })) << "never blocked on its trace";

    program.signal(SIGINT);
    ASSERT_TRUE(program.await(std::chrono::steady_clock::now() + 5s)) << "still running 5 s after the break";
    ProgramRun run;
    program.record(run);
    run.output = read_back(started.output);
    run.errors = read_back(started.errors);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(reference.output.starts_with(run.output)) << describe_difference(reference.output, run.output);
}

TEST_P(TraceDescriptor, ANonBlockingReaderGetsTheWholeTrace)
{
    const std::string source = long_source(GetParam());
    RunSetup to_file;
    to_file.capture_trace = true;
    const ProgramRun reference = run_program(trace_variant_path(GetParam()), source, to_file);
    ASSERT_EQ(reference.status, 0);

    Pipe trace;
    fcntl(trace.writer, F_SETFL, O_NONBLOCK);
    const Started started{GetParam(), source, trace.writer};
    const pid_t child = started.child;
    close(trace.writer);
    trace.writer = -1;
    // Read only once the program waits for room, then slowly.
    EXPECT_TRUE(wait_for([&] { return waits_in_poll(child); })) << "never waited for its trace's reader";
    std::string written;
    char block[1024];
    for (ssize_t n; (n = read(trace.reader, block, sizeof block)) != 0;) {
        if (n > 0) written.append(block, static_cast<std::size_t>(n));
        if (written.size() % (256 << 10) < sizeof block) std::this_thread::sleep_for(1ms);
    }
    const ProgramRun run = await_program(child, 20000ms, started.output, started.errors);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, reference.output);
    EXPECT_EQ(written.size(), reference.trace.size());
    EXPECT_TRUE(written == reference.trace) << describe_difference(reference.trace, written);
}

INSTANTIATE_TEST_SUITE_P(EachProgram, TraceDescriptor, testing::Values("progcomp", "spacedcomp", "barecomp"),
                         [](const testing::TestParamInfo<const char*>& row) { return std::string{row.param}; });

}  // namespace
