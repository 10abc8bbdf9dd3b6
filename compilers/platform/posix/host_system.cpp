#include "host_system.h"

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void (*break_noted)() = nullptr;

extern "C" void on_keyboard_break(int)
{
    const int saved_errno = errno;
    break_noted();
    errno = saved_errno;
}

}  // namespace

void host_system::catch_signals(void (*on_break)())
{
    break_noted = on_break;
    struct sigaction on_break_signal{};
    on_break_signal.sa_handler = on_keyboard_break;
    sigemptyset(&on_break_signal.sa_mask);
    // No SA_RESTART: a read waiting on a terminal, or a write blocked on a
    // reader that stopped reading, must return to notice the break.
    on_break_signal.sa_flags = 0;
    sigaction(SIGINT, &on_break_signal, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// The C library's write is a cancellation point: in a process with a second
// thread it marks every call, which took 1.6 % of the writer's time, nearly
// half of the 3.5 % that the rest of its loop took.
ssize_t host_system::write_standard_output(const char* data, std::size_t length)
{
    return syscall(SYS_write, STDOUT_FILENO, data, length);
}
