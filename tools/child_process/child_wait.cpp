#include "child_wait.h"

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
