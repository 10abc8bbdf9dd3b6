#pragma once

#include <cerrno>
#include <poll.h>
#include <string_view>
#include <unistd.h>

// Waits until the stream, left non-blocking by whoever opened it, is ready
// for the events; a poll that fails leaves the read or write to say why.
inline void await_stream(int file, short events)
{
    pollfd entry{file, events, 0};
    while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
}

// Writes every byte, again after a signal and after a short write, waiting
// on a stream left non-blocking. False, with errno set, when a write fails.
inline bool write_fully(int file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            await_stream(file, POLLOUT);
            continue;
        }
        if (written < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}
