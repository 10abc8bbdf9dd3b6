/*
 * Starts a program on two pipes, feeds it the input while collecting its output, and reaps it
 * under one deadline. The child's pipe ends go to spawn and are then closed here. A single poll
 * loop serves reading, writing and the two watch entries together, so a full pipe in one direction
 * cannot stall the other. Leaving the loop leads to await_child, after a SIGKILL unless the output
 * simply ended.
 */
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
    // -1 marks a closed end, so closing twice does nothing and run_child can test for it.
    int read_end = -1, write_end = -1;
    Pipe()
    {
        int fds[2];
        // Close-on-exec keeps these ends out of programs that other threads start meanwhile.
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

// The server blocks its stop signals and ignores SIGPIPE; the child gets
// neither, and keeps no descriptor of the server's but its three streams.
pid_t spawn(const std::string& path, int input, int output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies dup2 makes lack close-on-exec, so they survive the exec. Actions run in order:
    // closefrom must come after the pipe ends are copied.
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, as a blocked one stays blocked, hence both
    // resets.
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    char* const envp[] = {nullptr};
    pid_t child = -1;
    // Failure comes back as the return value; both objects are destroyed before the throw.
    const int failure = posix_spawn(&child, path.c_str(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failure != 0) throw std::runtime_error("cannot start " + path);
    return child;
}

}  // namespace

ChildRun run_child(const std::string& path, std::string_view input, const ChildLimits& limits)
{
    Pipe to_child, from_child;
    // The child's ends are blocking, as a program expects of its streams.
    fcntl(to_child.read_end, F_SETFL, 0);
    // Status flags belong to one end of a pipe, so the ends kept here stay non-blocking.
    fcntl(from_child.write_end, F_SETFL, 0);
    const pid_t child = spawn(path, to_child.read_end, from_child.write_end);
    // With a write end still open here, reading would never reach end of file.
    to_child.close_read();
    from_child.close_write();
    if (input.empty()) to_child.close_write();

    ChildRun run;
    // A fixed point in time, so retries after EINTR do not extend it.
    const auto deadline = deadline_of(limits.watch);
    char block[1 << 14];
    // Until something stops the child, `exited` stands for "still going".
    while (from_child.read_end >= 0 && run.end == ChildEnd::exited) {
        const auto watched = watched_entries(limits.watch);
        // The write entry is last, so a count of 3 drops it once the input is done.
        pollfd entries[4] = {{from_child.read_end, POLLIN, 0}, watched[0], watched[1], {to_child.write_end, POLLOUT, 0}};
        const nfds_t count = to_child.write_end >= 0 ? 4 : 3;
        const int ready = poll(entries, count, poll_timeout(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) run.end = ChildEnd::timed_out;
        if (ready < 0 || is_abandoned({entries[1], entries[2]})) run.end = ChildEnd::abandoned;
        if (run.end != ChildEnd::exited) break;
        if (count == 4 && entries[3].revents != 0) {
            // May take only a part: if 65536 of 100000 bytes go in, 34464 wait for the next round.
            // SIGPIPE must be ignored here, or a child that closed its input would end this
            // process.
            const ssize_t written = write(to_child.write_end, input.data(), input.size());
            if (written > 0) input.remove_prefix(static_cast<std::size_t>(written));
            // A child that stopped reading has read what it needs.
            if (input.empty() || (written < 0 && errno != EAGAIN)) to_child.close_write();
        }
        // A hang-up sets revents even without POLLIN; once the pipe is drained, read returns 0 and
        // the loop ends.
        if (entries[0].revents != 0) {
            const ssize_t got = read(from_child.read_end, block, sizeof block);
            if (got < 0 && errno == EAGAIN) continue;
            if (got <= 0) {
                from_child.close_read();
                continue;
            }
            run.output.append(block, static_cast<std::size_t>(got));
            // Checked after the append, so output can pass the cap by up to one block: 1048576
            // bytes may become 1064960.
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
    return run;
}
