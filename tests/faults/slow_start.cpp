// Preloaded into a program by the break-at-start test: a library whose
// constructor runs before the program's own start-up, says so on
// descriptor 3, and takes its time, as a slow start-up would.

#include <ctime>
#include <unistd.h>

namespace {

[[gnu::constructor]] void start_slowly()
{
    constexpr char started = 's';
    [[maybe_unused]] const ssize_t said = write(3, &started, 1);
    close(3);
    // A handled signal cuts the sleep short.
    timespec pause{2, 0};
    nanosleep(&pause, nullptr);
}

}  // namespace
