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

// Writes every byte; 0 when all went, given_up, or the stop number (errno,
// or short_write_to_file). A write to a regular file is never given up: it
// cannot stall.
int write_all(const char* data, std::size_t length, bool to_regular_file, GiveUp give_up);

}  // namespace host_output
