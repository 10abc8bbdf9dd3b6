#pragma once

#include <cstddef>
#include <sys/types.h>

// What differs between the hosts the compilers run on, a POSIX system
// (posix/) or a WebAssembly runtime with WASI (wasi/): the platform library
// is built from one host's sources, as it is from one set of trace hooks.
namespace host_system {

// Has on_break called from the keyboard break's signal handler, and keeps a
// failed write (a closed pipe, a file size limit) from ending the process.
// A WASI host sends no signals: there is nothing to catch.
void catch_signals(void (*on_break)());

// One write to standard output: the bytes written, or -1 and errno.
ssize_t write_standard_output(const char* data, std::size_t length);

}  // namespace host_system
