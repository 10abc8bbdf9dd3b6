/*
 * Starts onepass for the tests and gathers what it wrote and its exit status. Plain runs go
 * through run_program; run_attached does its own forking, because there both output streams must
 * share one terminal or pipe. It reads until the child's side is closed, and only then ends the
 * child and collects its status, so a child that fills the pipe is never left waiting for a
 * reader.
 */
#include "onepass_runs.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "files.h"

std::string onepass_path() { return ONEPASS_PATH; }

ProgramRun run_onepass(const std::vector<std::string>& arguments)
{
    return run_program(onepass_path(), "", {.arguments = arguments});
}

namespace {

// The result points into the strings, so texts must outlive it and stay unchanged. The null at the
// end is how execve finds the end of either list.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> vector;
    for (std::string& text : texts) vector.push_back(text.data());
    vector.push_back(nullptr);
    return vector;
}

// Everything the child writes until every writer has closed its end (a
// pseudo-terminal's reader then reads EIO), for 20 seconds at the most.
std::string read_to_end(int descriptor)
{
    std::string written;
    char block[4096];
    for (;;) {
        pollfd entry{descriptor, POLLIN, 0};
        // Also ends the reading when nothing has come for 20000 ms, so a child that hangs cannot
        // hold up the tests.
        if (poll(&entry, 1, 20000) <= 0) break;
        const ssize_t got = read(descriptor, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        written.append(block, static_cast<std::size_t>(got));
    }
    return written;
}

}  // namespace

AttachedRun run_attached(Attached to, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment)
{
    std::vector<std::string> argv_texts{onepass_path()};
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment_texts = environment;
    // Built before the fork, so the child has no memory to allocate before execve.
    const std::vector<char*> argv = pointers(argv_texts), envp = pointers(environment_texts);

    int reader = -1, writer = -1;
    pid_t child = -1;
    if (to == Attached::terminal) {
        // Raw, so that the terminal hands on the bytes as they were written.
        termios raw{};
        cfmakeraw(&raw);
        child = forkpty(&reader, nullptr, &raw, nullptr);
    } else {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
        reader = ends[0];
        writer = ends[1];
        child = fork();
    }
    if (child < 0) throw std::runtime_error("cannot start onepass");
    if (child == 0) {
        // writer is still -1 for a terminal: forkpty has already made it the child's standard
        // streams.
        if (writer >= 0) {
            dup2(writer, STDOUT_FILENO);
            dup2(writer, STDERR_FILENO);
            close(writer);
            close(reader);
        }
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve fails. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }
    // While this copy of the write end stayed open, the reader would never see the end of the
    // pipe.
    if (writer >= 0) close(writer);
    AttachedRun run{read_to_end(reader), -1};
    close(reader);
    // Must come before waitpid, which would otherwise wait for a hung child. One that has already
    // exited keeps its status.
    kill(child, SIGKILL);  // when it outlived the read's time
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    // A child ended by a signal has no exit status and leaves the -1.
    if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
    return run;
}
