#include "bounded_run.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "signal_safe_slots.h"
#include "stop_signals.h"

namespace {

constexpr std::size_t kept_error_bytes = 2048;
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_{fd} {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// A break is sent once the command waits in a read of its standard input,
// or, if it is never seen to, halfway to its time limit.
bool waits_on_input(pid_t child)
{
    const std::string path = "/proc/" + std::to_string(child) + "/syscall";
    const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.get() < 0) return false;
    char text[64] = {};
    if (read(file.get(), text, sizeof text - 1) <= 0) return false;
    return std::string_view{text}.starts_with(std::to_string(SYS_read) + " 0x0 ");
}

SignalSafeSlots<pid_t, 1024> running_groups;

void check(bool done, const char* what)
{
    if (!done) throw std::runtime_error(std::string{what} + " failed: " + std::strerror(errno));
}

int source_file(std::string_view input)
{
    const int fd = memfd_create("conform-source", MFD_CLOEXEC);
    check(fd >= 0, "memfd_create");
    for (std::size_t written = 0; written < input.size();) {
        const ssize_t n = write(fd, input.data() + written, input.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) close(fd);
        check(n >= 0, "write");
        written += static_cast<std::size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

struct Pipe {
    Descriptor read_end, write_end;
    Pipe()
    {
        int fds[2];
        check(pipe2(fds, O_CLOEXEC) == 0, "pipe2");
        read_end.reset(fds[0]);
        write_end.reset(fds[1]);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
    }
};

// The child gets the default action for the signals the kit may catch or
// ignore, an empty signal mask, and no descriptor but its three streams; a
// stream given as -1 is closed.
pid_t spawn_in_own_group(const std::vector<std::string>& command, int input, int output, int errors)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const auto& [from, to] : {std::pair{input, STDIN_FILENO}, std::pair{output, STDOUT_FILENO}}) {
        if (from < 0) {
            posix_spawn_file_actions_addclose(&actions, to);
        } else {
            posix_spawn_file_actions_adddup2(&actions, from, to);
        }
    }
    posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int failure = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failure != 0) throw std::runtime_error("cannot start " + command.front() + ": " + std::strerror(failure));
    return child;
}

// Appends what is there, up to one byte past `keep` so that a caller sees
// the stream went past it; false at the end of the stream. A few blocks at
// a time, so that a stream that never pauses cannot keep the caller from
// its clock.
bool read_available(int fd, std::string& into, std::size_t keep)
{
    char block[65536];
    for (int blocks = 0; blocks < 16; ++blocks) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN;
        }
        const std::size_t room = keep + 1 - std::min(keep + 1, into.size());
        into.append(block, std::min(room, static_cast<std::size_t>(n)));
    }
    return true;
}

// Standard input as the fault wants it, with the descriptor that keeps an
// input pipe open while the run lasts.
struct InputStream {
    Descriptor given, held_open;
};

void open_input(std::string_view source, StreamFault fault, InputStream& input)
{
    switch (fault) {
    case StreamFault::input_closed: return;
    case StreamFault::input_directory:
        input.given.reset(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        check(input.given.get() >= 0, "open");
        return;
    case StreamFault::input_break: {
        int fds[2];
        check(pipe2(fds, O_CLOEXEC) == 0, "pipe2");
        input.given.reset(fds[0]);
        input.held_open.reset(fds[1]);
        return;
    }
    case StreamFault::none:
    case StreamFault::output_full_device:
    case StreamFault::output_closed: input.given.reset(source_file(source)); return;
    }
}

int full_device()
{
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    check(fd >= 0, "open /dev/full");
    return fd;
}

}  // namespace

BoundedRun run_bounded(const std::vector<std::string>& command, std::string_view input, const RunBounds& bounds)
{
    InputStream source;
    open_input(input, bounds.stream, source);
    Pipe output, errors;
    const Descriptor full{bounds.stream == StreamFault::output_full_device ? full_device() : -1};
    const bool output_piped = bounds.stream != StreamFault::output_full_device && bounds.stream != StreamFault::output_closed;
    pid_t child = -1;
    std::optional<std::size_t> slot;
    {
        const StopSignalsHeld held;
        child = spawn_in_own_group(command, source.given.get(), output_piped ? output.write_end.get() : full.get(),
                                   errors.write_end.get());
        slot = running_groups.add(child);
    }
    output.write_end.reset();
    errors.write_end.reset();
    bool break_due = bounds.stream == StreamFault::input_break;
    const Descriptor exit_watch{static_cast<int>(syscall(SYS_pidfd_open, child, 0))};

    BoundedRun run;
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + bounds.time_limit;
    bool exited = false;
    bool output_open = output_piped;
    bool errors_open = true;
    while (output_open || errors_open || !exited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = !exited;
            break;
        }
        pollfd watched[3] = {{output_open ? output.read_end.get() : -1, POLLIN, 0},
                             {errors_open ? errors.read_end.get() : -1, POLLIN, 0},
                             {exited ? -1 : exit_watch.get(), POLLIN, 0}};
        if (break_due && !exited &&
            (waits_on_input(child) || std::chrono::steady_clock::now() >= started + bounds.time_limit / 2)) {
            kill(-child, SIGINT);
            break_due = false;
        }
        // Without a pidfd the exit is noticed by waiting in short steps, and
        // a break due is sent in time.
        const int step = (exit_watch.get() < 0 && !exited) || break_due
                             ? 10
                             : static_cast<int>(std::min<long>(left.count(), 1000));
        if (poll(watched, 3, step) < 0 && errno != EINTR) break;
        if (output_open && watched[0].revents != 0) {
            output_open = read_available(output.read_end.get(), run.output, bounds.output_limit);
            if (run.output.size() > bounds.output_limit) {
                run.output.resize(bounds.output_limit);
                run.over_output = true;
                break;
            }
        }
        if (errors_open && watched[1].revents != 0)
            errors_open = read_available(errors.read_end.get(), run.errors, kept_error_bytes);
        if (!exited && (watched[2].revents != 0 || exit_watch.get() < 0)) {
            siginfo_t info{};
            exited = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
            // What the command left running ends with it; the group cannot
            // be reused while its leader is not yet reaped.
            if (exited) kill(-child, SIGKILL);
        }
    }
    kill(-child, SIGKILL);
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {}
    if (slot) running_groups.remove(*slot);
    if (run.errors.size() > kept_error_bytes) run.errors.resize(kept_error_bytes);
    if (run.timed_out || run.over_output) return run;
    if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
    return run;
}

void end_running_groups()
{
    running_groups.for_each([](pid_t group) { kill(-group, SIGKILL); });
}
