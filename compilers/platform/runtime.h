#pragma once

#include <cstddef>
#include <cstring>
#include <source_location>
#include <string_view>

#include "listing_format.h"
#include "trace_hooks.h"

// The platform the compilers were made for, rebuilt on POSIX: standard input
// handed over a byte at a time (26 once the data is exhausted), standard
// output passed on at once to a character device and in 128-byte blocks to
// anything else (whole blocks by a writer thread, while the compiling one
// goes on), run-time stops with their message, and the keyboard break.
// Each byte handed over, each end met and each write reports to the trace
// (trace_hooks.h).

inline constexpr char end_of_file_mark = 26;
inline constexpr std::size_t output_block_size = 128;

// Sets up signals, the output mode and fresh buffers; the program's entry
// calls it first.
void start_run();

// Catches the keyboard break and ignores the signals of a failed write, as
// start_run does; the programs call it before any of their start-up runs.
void catch_run_signals();

// True once a keyboard break has come, dealt with or not.
bool break_requested();

namespace source_buffer {
inline constexpr std::size_t capacity = 1 << 16;
inline unsigned char bytes[capacity];
inline std::size_t position = 0;
inline std::size_t filled = 0;
inline bool exhausted = false;
// Reads the next block of standard input; false once no byte remains.
// Once per block: kept out of the per-character paths.
[[gnu::cold, gnu::noinline]] bool refill();
}

// The next byte of standard input, moving past it; 26 once no byte remains.
inline char read_source_byte()
{
    using namespace source_buffer;
    if (position == filled && !refill()) {
        trace_source_end_read();
        return end_of_file_mark;
    }
    trace_source_byte_read(bytes[position]);
    return static_cast<char>(bytes[position++]);
}

// True when no byte remains or the next byte is 26; consumes nothing.
inline bool source_at_end()
{
    using namespace source_buffer;
    const bool at_end = (position == filled && !refill()) || bytes[position] == end_of_file_mark;
    if (at_end) trace_source_end_seen();
    return at_end;
}

namespace output_buffer {
// On two cache lines, not three: every write of a block copies it whole.
alignas(64) inline char block[output_block_size];
inline std::size_t length = 0;
// output_block_size when output goes in blocks; 0 for a character device,
// so that every write there goes through at once.
inline std::size_t limit = output_block_size;
// Fills the block and flushes it whenever it is full; to a character
// device, flushes the bytes at once. Kept out of the paths that only
// append, flattened ones included.
[[gnu::cold, gnu::noinline]] void flush_through(std::string_view bytes);
}

// Most writes only append to the block, without a call.
inline void write_output(std::string_view bytes)
{
    using namespace output_buffer;
    trace_output_written(bytes);
    if (length + bytes.size() < limit) {
        std::memcpy(block + length, bytes.data(), bytes.size());
        length += bytes.size();
    } else {
        flush_through(bytes);
    }
}

// Writes out pending output, then exits with the status.
[[noreturn, gnu::noinline]] void end_run(int status);

// Writes out pending output, then the stop line (stop_line_format: "Runtime
// error NNN at SSSS:OOOO." and a line end), and exits with the stop's number.
[[noreturn, gnu::noinline]] void stop_run(int number, const std::source_location& where);
