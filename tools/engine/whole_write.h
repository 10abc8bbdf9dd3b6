#pragma once

#include <cerrno>
#include <string_view>
#include <unistd.h>

// Writes every byte, again after a signal and after a short write. False,
// with errno set, when a write fails.
inline bool write_fully(int file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}
