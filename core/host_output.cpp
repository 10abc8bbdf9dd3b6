/*
 * Repeats write until a run of bytes has gone to standard output, and reports 0, a stop number, or
 * given_up once the counter has left the value it had on entry.
 */
#include "host_output.h"

#include <cerrno>
#include <unistd.h>

int host_output::pass_on(const char* data, std::size_t length, bool to_regular_file,
                         const std::atomic<unsigned>& give_up_when_moved)
{
    const unsigned at_start = give_up_when_moved.load();
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, length);
        const bool moved = give_up_when_moved.load() != at_start;
        if (written < 0) {
            if (errno != EINTR) return errno;
            if (moved) return given_up;
            continue;
        }
        if (written == 0) return short_write_to_file;
        if (to_regular_file && static_cast<std::size_t>(written) < length) return short_write_to_file;
        // A signal cuts a write to a pipe or terminal short as well.
        if (moved && static_cast<std::size_t>(written) < length) return given_up;
        // A pipe may take 100 of 128 bytes; the next turn then offers the remaining 28.
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}
