/*
 * Runs a program to its end and captures what it writes. run_program prepares the input and the
 * capture files, start_program spawns the child on them, and await_program waits through a
 * WatchedChild and reads the files back. Output goes to files rather than pipes, so a child that
 * writes a lot does not block while the parent is still feeding it. await_program leaves the
 * descriptors open, and run_program closes them.
 */
#include "run_program.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include "child_process.h"
#include "files.h"

pid_t start_program(const std::string& path, const std::vector<std::string>& arguments, int input, int output,
                    int errors, int trace)
{
    // The pointers borrow from path and arguments, which must stay unchanged until posix_spawn has
    // returned.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // posix_spawn does not copy the parent's memory map as fork does, which
    // keeps many runs from many threads (and from a sanitized parent) cheap.
    posix_spawn_file_actions_t actions;
    // The actions run in the child in the order they are added, so the originals may be closed
    // once they are duplicated.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    constexpr int trace_descriptor = 3;
    // Without a trace, descriptor 3 is closed: a trace variant then runs untraced.
    if (trace >= 0) posix_spawn_file_actions_adddup2(&actions, trace, trace_descriptor);
    else posix_spawn_file_actions_addclose(&actions, trace_descriptor);
    // With a trace, descriptor 3 is spared: if output came in as 3, it is already copied to 1 and
    // 3 now holds the trace.
    for (int fd : {input, output, errors, trace})
        if (fd > STDERR_FILENO && (trace < 0 || fd != trace_descriptor)) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + path);
    return child;
}

ProgramRun await_program(pid_t child, std::chrono::milliseconds time_limit, int output, int errors)
{
    ProgramRun run;
    WatchedChild program{child};
    if (!program.await(std::chrono::steady_clock::now() + time_limit)) {
        run.timed_out = true;
        // The program is collected before its files are read, so it writes nothing more to them.
        program.kill_and_collect();
    }
    program.record(run);
    run.output = read_back(output);
    run.errors = read_back(errors);
    return run;
}

ProgramRun run_program(const std::string& path, std::string_view input, const RunSetup& setup)
{
    const int out = anonymous_file();
    const int err = anonymous_file();
    int input_fds[2] = {-1, -1};
    if (setup.input_through_pipe) {
        // The end the parent writes must not stay open in the child.
        if (pipe2(input_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    } else {
        input_fds[0] = anonymous_file();
        write_all(input_fds[0], input);
        // The child shares this offset; left behind the last byte written, it would give the
        // program end of file at once.
        lseek(input_fds[0], 0, SEEK_SET);
    }

    const int trace = setup.capture_trace ? anonymous_file() : -1;
    const pid_t child = start_program(path, setup.arguments, input_fds[0], out, err, trace);
    // With the parent's copy of the read end gone, writing to a program that has ended fails
    // instead of blocking on a full pipe.
    close(input_fds[0]);
    if (setup.input_through_pipe) {
        // A program may end before it has read everything. Ignoring the signal turns that into a
        // write error, at which write_all stops, instead of killing the test. The setting holds
        // for the whole process and is not restored.
        std::signal(SIGPIPE, SIG_IGN);
        write_all(input_fds[1], input);
        // The program sees end of file once this last write end is closed.
        close(input_fds[1]);
    }

    ProgramRun run = await_program(child, setup.time_limit, out, err);
    if (trace >= 0) {
        run.trace = read_back(trace);
        close(trace);
    }
    close(out);
    close(err);
    return run;
}

std::string compiler_path(std::string_view name)
{
    // The paths are macros set at build time, and a name outside these three throws.
    if (name == "progcomp") return PROGCOMP_PATH;
    if (name == "spacedcomp") return SPACEDCOMP_PATH;
    if (name == "barecomp") return BARECOMP_PATH;
    throw std::invalid_argument("no such compiler");
}

std::string trace_variant_path(std::string_view name)
{
    if (name == "progcomp") return PROGCOMP_TRACE_PATH;
    if (name == "spacedcomp") return SPACEDCOMP_TRACE_PATH;
    if (name == "barecomp") return BARECOMP_TRACE_PATH;
    throw std::invalid_argument("no such compiler");
}
