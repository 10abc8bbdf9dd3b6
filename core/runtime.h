#pragma once

#include <cstddef>
#include <source_location>
#include <string_view>

// The platform the compilers were made for, rebuilt on POSIX: standard input
// handed over a byte at a time (26 once the data is exhausted), standard
// output passed on at once to a character device and in 128-byte blocks to
// anything else, run-time stops with their message, and the keyboard break.

inline constexpr char end_of_file_mark = 26;
inline constexpr std::size_t output_block_size = 128;

// Sets up signals, the output mode and fresh buffers; the program's entry
// calls it first.
void start_run();

namespace source_buffer {
inline constexpr std::size_t capacity = 1 << 16;
inline unsigned char bytes[capacity];
inline std::size_t position = 0;
inline std::size_t filled = 0;
inline bool exhausted = false;
// Reads the next block of standard input; false once no byte remains.
bool refill();
}

// The next byte of standard input, moving past it; 26 once no byte remains.
inline char read_source_byte()
{
    using namespace source_buffer;
    if (position == filled && !refill()) return end_of_file_mark;
    return static_cast<char>(bytes[position++]);
}

// True when no byte remains or the next byte is 26; consumes nothing.
inline bool source_at_end()
{
    using namespace source_buffer;
    if (position == filled && !refill()) return true;
    return bytes[position] == end_of_file_mark;
}

void write_output(std::string_view bytes);

// Writes out pending output, then exits with the status.
[[noreturn]] void end_run(int status);

// Writes out pending output, then "Runtime error NNN at SSSS:OOOO." and a
// line end, and exits with the stop's number.
[[noreturn]] void stop_run(int number, const std::source_location& where);
