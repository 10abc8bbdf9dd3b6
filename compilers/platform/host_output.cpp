#include "host_output.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "host_system.h"

namespace {

// A descriptor the caller left non-blocking is waited on, not failed; a
// signal ends the wait too, so that a break or a stop is still seen.
void await_room()
{
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    static_cast<void>(poll(&output, 1, -1));
}

}  // namespace

int host_output::write_all(const char* data, std::size_t length, bool to_regular_file, GiveUp give_up)
{
    const bool may_give_up = !to_regular_file;
    while (length > 0) {
        if (may_give_up && give_up.now()) return given_up;
        const ssize_t written = host_system::write_standard_output(data, length);
        if (written < 0) {
            if (errno == EAGAIN) await_room();
            else if (errno != EINTR) return errno;
            continue;
        }
        if (written == 0) return short_write_to_file;
        if (to_regular_file && static_cast<std::size_t>(written) < length) return short_write_to_file;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}
