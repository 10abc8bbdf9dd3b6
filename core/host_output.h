#pragma once

#include <atomic>
#include <cstddef>

// The write to standard output beneath every output path, from whichever
// thread hands the bytes on.
namespace host_output {

// A regular file that takes fewer bytes than asked is full.
inline constexpr int short_write_to_file = 101;
// A write to a pipe or terminal, or a wait for one, that is given up: the
// rest is not waited for.
inline constexpr int given_up = -1;

// What gives up a write that a signal interrupts: a counter (of keyboard
// breaks, of requests to stop) moved past the count already dealt with.
struct GiveUp {
    const std::atomic<unsigned>* counter;
    unsigned dealt_with;
    bool now() const { return counter->load() != dealt_with; }
};

// The C library's write is a cancellation point: once the process has a
// second thread it marks every call, which cost the writer more per block
// than the rest of its loop. The writer thread makes the system call
// itself; the compiling thread, alone in the process on one core, keeps
// the C library's call, which is the cheaper there.
enum class Caller { compiling_thread, writer_thread };

// Hands the bytes on; 0 when all went, given_up, or the stop number (errno,
// or short_write_to_file). A write to a regular file is never given up: it
// cannot stall.
int pass_on(const char* data, std::size_t length, bool to_regular_file, GiveUp give_up, Caller caller);

}  // namespace host_output
