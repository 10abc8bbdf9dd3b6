#include "child_wait.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

// A client that has only shut its sending side down (the whole request
// sent) waits for its reply: no event is asked of its socket, and poll
// reports the hang-up or error that comes once it has reset.
std::array<pollfd, 2> watched_entries(const ChildWatch& watch)
{
    return {pollfd{watch.client_fd, 0, 0}, pollfd{watch.stop_fd, POLLIN, 0}};
}

bool is_abandoned(const std::array<pollfd, 2>& polled)
{
    return polled[0].revents != 0 || polled[1].revents != 0;
}

std::chrono::steady_clock::time_point deadline_of(const ChildWatch& watch)
{
    if (watch.time_limit.count() <= 0) return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::now() + watch.time_limit;
}

int poll_timeout(std::chrono::steady_clock::time_point deadline)
{
    if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

namespace {

ChildExit reap(pid_t child, ChildEnd end)
{
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "wait4");
    const auto microseconds = [](const timeval& time) {
        return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
    };
    return {end, status, microseconds(usage.ru_utime) + microseconds(usage.ru_stime)};
}

}  // namespace

ChildExit await_child(pid_t child, const ChildWatch& watch, std::chrono::steady_clock::time_point deadline)
{
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (pidfd < 0) {
        const int failure = errno;
        kill(child, SIGKILL);
        reap(child, ChildEnd::abandoned);
        throw std::system_error(failure, std::generic_category(), "pidfd_open");
    }
    ChildEnd end = ChildEnd::exited;
    for (;;) {
        const auto watched = watched_entries(watch);
        pollfd entries[3] = {{pidfd, POLLIN, 0}, watched[0], watched[1]};
        const int ready = poll(entries, 3, poll_timeout(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            end = ChildEnd::abandoned;
            break;
        }
        if (entries[0].revents != 0) break;
        if (ready == 0) {
            end = ChildEnd::timed_out;
            break;
        }
        if (is_abandoned({entries[1], entries[2]})) {
            end = ChildEnd::abandoned;
            break;
        }
    }
    close(pidfd);
    if (end != ChildEnd::exited) kill(child, SIGKILL);
    return reap(child, end);
}
