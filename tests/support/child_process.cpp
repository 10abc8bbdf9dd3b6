/*
 * Starts a program on chosen descriptors and follows it to its end through a pidfd. The pid from
 * start_child is handed to a WatchedChild, which then does the reaping. collect() is where waitpid
 * is called and ended_ is set; the waiting methods loop until that flag is true, and record()
 * leaves the run untouched before then.
 */
#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files.h"

pid_t start_child(const std::string& path, const ChildStreams& streams)
{
    const pid_t child = checked(fork(), "fork");
    if (child != 0) return child;
    if (streams.file_size_limit) {
        const rlimit limit{*streams.file_size_limit, *streams.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // An ignored signal stays ignored across exec, so the defaults must be restored before it.
    for (const int number : {SIGPIPE, SIGXFSZ, SIGINT}) std::signal(number, SIG_DFL);
    const int wanted[] = {streams.input, streams.output, streams.errors};
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (wanted[stream] >= 0) dup2(wanted[stream], stream);
        else close(stream);
    }
    // Inherited copies of the test's pipe ends would keep a reader from ever seeing end of file.
    close_range(3, ~0u, 0);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    // Reached when exec fails; _exit skips the exit handlers and buffered output copied from the
    // parent.
    _exit(127);
}

// Debian's glibc declares the pidfd calls without C linkage: they go
// through syscall().
WatchedChild::WatchedChild(pid_t child)
    : pid_(child), pidfd_(checked(static_cast<int>(syscall(SYS_pidfd_open, child, 0)), "pidfd_open"))
{
}

WatchedChild::~WatchedChild()
{
    if (!ended_) kill_and_collect();
    close(pidfd_);
}

bool WatchedChild::collect()
{
    if (ended_) return true;
    pid_t collected;
    do collected = waitpid(pid_, &wait_status_, WNOHANG);
    while (collected < 0 && errno == EINTR);
    // With WNOHANG, waitpid returns 0 while the program still runs.
    ended_ = collected == pid_;
    return ended_;
}

bool WatchedChild::await(std::chrono::steady_clock::time_point deadline)
{
    while (!collect()) {
        // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd end{pidfd_, POLLIN, 0};
        poll(&end, 1, static_cast<int>(std::min<long>(left.count(), 1000000)));
    }
    return true;
}

void WatchedChild::signal(int number) const
{
    if (!ended_) syscall(SYS_pidfd_send_signal, pidfd_, number, nullptr, 0);
}

void WatchedChild::kill_and_collect()
{
    signal(SIGKILL);
    while (!ended_) {
        pollfd end{pidfd_, POLLIN, 0};
        poll(&end, 1, -1);
        collect();
    }
}

void WatchedChild::record(ProgramRun& run) const
{
    if (!ended_) return;
    if (WIFEXITED(wait_status_)) run.status = WEXITSTATUS(wait_status_);
    if (WIFSIGNALED(wait_status_)) run.signal = WTERMSIG(wait_status_);
}
