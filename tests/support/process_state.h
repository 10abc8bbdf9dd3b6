#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// What /proc tells of a running program's threads, for the waits that no
// descriptor signals: a program asleep in a read of its input, or blocked
// handing its output on.

// True while the program's main thread sleeps in a read of standard input.
bool waits_in_read(pid_t program);

// True while the program's main thread sleeps in a write of the descriptor.
bool waits_in_write(pid_t program, int fd);

// True while the program's main thread sleeps in a wait for a descriptor.
bool waits_in_poll(pid_t program);

// When every thread of the program sleeps, one of them in a write of
// standard output: a text that differs once any thread has run again.
// Nothing while a thread runs or none writes.
std::optional<std::string> asleep_writing_output(pid_t program);
