#pragma once

#include <array>
#include <chrono>
#include <poll.h>

// What ends a child process early: its time limit, a client gone from the
// request it works for (its connection reset, not merely shut for sending),
// or the server stopping. A descriptor of
// -1 watches nothing; a time limit of 0 sets none.
struct ChildWatch {
    std::chrono::milliseconds time_limit{0};
    int client_fd = -1;  // its peer resetting ends the child
    int stop_fd = -1;    // readable when the server stops
};

enum class ChildEnd { exited, timed_out, abandoned };

// The watch's two descriptors as poll entries, to poll beside one's own.
std::array<pollfd, 2> watched_entries(const ChildWatch& watch);
bool is_abandoned(const std::array<pollfd, 2>& polled);

// Milliseconds to the deadline for poll: -1 without one, 0 once past.
int poll_timeout(std::chrono::steady_clock::time_point deadline);
std::chrono::steady_clock::time_point deadline_of(const ChildWatch& watch);
