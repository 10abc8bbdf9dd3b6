#include "child_run.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {


struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
        read_end = fds[0];
        write_end = fds[1];
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        close_read();
        close_write();
    }
    void close_read()
    {
        if (read_end >= 0) close(read_end);
        read_end = -1;
    }
    void close_write()
    {
        if (write_end >= 0) close(write_end);
        write_end = -1;
    }
};

constexpr int trace_descriptor = 3;

// The server blocks its stop signals and ignores SIGPIPE; the child gets
// neither, and keeps no descriptor of the server's but its three streams
// and the trace's, when there is one.
pid_t spawn(const std::string& path, int input, int output, int trace)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (trace >= 0) posix_spawn_file_actions_adddup2(&actions, trace, trace_descriptor);
    posix_spawn_file_actions_addclosefrom_np(&actions, trace >= 0 ? trace_descriptor + 1 : STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    char* const envp[] = {nullptr};
    pid_t child = -1;
    const int failure = posix_spawn(&child, path.c_str(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failure != 0) throw std::runtime_error("cannot start " + path);
    return child;
}

// Reads what is ready; false once the pipe is closed.
bool read_ready(Pipe& from_child, char* block, std::size_t size, std::string_view& got)
{
    const ssize_t count = read(from_child.read_end, block, size);
    if (count < 0 && errno == EAGAIN) return true;
    if (count <= 0) {
        from_child.close_read();
        return false;
    }
    got = {block, static_cast<std::size_t>(count)};
    return true;
}

}  // namespace

ChildRun run_child(const std::string& path, std::string_view input, const ChildLimits& limits)
{
    Pipe to_child, from_child, trace;
    // The child's ends are blocking, as a program expects of its streams.
    fcntl(to_child.read_end, F_SETFL, 0);
    fcntl(from_child.write_end, F_SETFL, 0);
    fcntl(trace.write_end, F_SETFL, 0);
    if (!limits.on_trace) trace.close_read();
    const pid_t child = spawn(path, to_child.read_end, from_child.write_end, limits.on_trace ? trace.write_end : -1);
    to_child.close_read();
    from_child.close_write();
    trace.close_write();
    if (input.empty()) to_child.close_write();

    ChildRun run;
    const auto deadline = deadline_of(limits.watch);
    char block[1 << 14];
    while ((from_child.read_end >= 0 || trace.read_end >= 0) && run.end == ChildEnd::exited) {
        const auto watched = watched_entries(limits.watch);
        // A closed pipe's entry is negative, and poll passes over it.
        pollfd entries[5] = {{from_child.read_end, POLLIN, 0}, watched[0], watched[1], {trace.read_end, POLLIN, 0},
                             {to_child.write_end, POLLOUT, 0}};
        const int ready = poll(entries, 5, poll_timeout(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) run.end = ChildEnd::timed_out;
        if (ready < 0 || is_abandoned({entries[1], entries[2]})) run.end = ChildEnd::abandoned;
        if (run.end != ChildEnd::exited) break;
        if (to_child.write_end >= 0 && entries[4].revents != 0) {
            const ssize_t written = write(to_child.write_end, input.data(), input.size());
            if (written > 0) input.remove_prefix(static_cast<std::size_t>(written));
            // A child that stopped reading has read what it needs.
            if (input.empty() || (written < 0 && errno != EAGAIN)) to_child.close_write();
        }
        std::string_view got;
        if (trace.read_end >= 0 && entries[3].revents != 0 && read_ready(trace, block, sizeof block, got))
            limits.on_trace(got);
        got = {};
        if (from_child.read_end >= 0 && entries[0].revents != 0 && read_ready(from_child, block, sizeof block, got)) {
            run.output.append(got);
            if (run.output.size() > limits.max_output) {
                run.output_cut = true;
                break;
            }
        }
    }
    // Its output is closed; it still has until the deadline to exit.
    if (run.end != ChildEnd::exited || run.output_cut) kill(child, SIGKILL);
    const ChildExit exit = await_child(child, limits.watch, deadline);
    // A child killed for its output ended for that, whenever it is reaped.
    if (run.end == ChildEnd::exited && !run.output_cut) run.end = exit.end;
    if (exit.end == ChildEnd::exited && WIFEXITED(exit.wait_status)) run.status = WEXITSTATUS(exit.wait_status);
    run.cpu = exit.cpu;
    return run;
}
