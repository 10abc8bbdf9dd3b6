#include "host_output.h"

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The C library's write is a cancellation point: in a process with a second
// thread it marks every call, which took 1.6 % of the writer's time, nearly
// half of the 3.5 % that the rest of its loop took.
ssize_t write_standard_output(const char* data, std::size_t length)
{
    return syscall(SYS_write, STDOUT_FILENO, data, length);
}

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
        const ssize_t written = write_standard_output(data, length);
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
