/*
 * Ignores the signal handler it is given; write's short counts and errors reach the caller
 * unchanged.
 */
#include "host_system.h"

#include <unistd.h>

void host_system::catch_signals(void (*)()) {}

ssize_t host_system::write_standard_output(const char* data, std::size_t length)
{
    return write(STDOUT_FILENO, data, length);
}
