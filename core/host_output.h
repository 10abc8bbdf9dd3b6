#pragma once

#include <atomic>
#include <cstddef>

// The write to standard output beneath every output path, from whichever
// thread hands the bytes on.
namespace host_output {

// A regular file that takes fewer bytes than asked is full.
inline constexpr int short_write_to_file = 101;
// A write interrupted after the watched counter moved: the rest of it is
// not waited for.
inline constexpr int given_up = -1;

// Hands the bytes on; 0 when all went, given_up, or the stop number (errno,
// or short_write_to_file). A write interrupted by a signal goes on unless
// `give_up_when_moved` differs from its value at the start.
int pass_on(const char* data, std::size_t length, bool to_regular_file,
            const std::atomic<unsigned>& give_up_when_moved);

}  // namespace host_output
