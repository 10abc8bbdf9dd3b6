#pragma once

#include <source_location>

// The compilers run as if on a 16-bit machine with a 65520-byte stack. Each
// routine charges its frame here on entry and gives it back on return, so
// deep nesting ends in run-time stop 202 at the depth that machine reaches.

inline constexpr int stack_size = 65520;
inline constexpr int stack_reserve = 512;
inline constexpr int call_linkage = 6;   // return address and saved frame pointer
inline constexpr int entry_frame = 2;    // the program's entry checks nothing

// Bytes a caller passes: a text by reference, a character or integer, the
// slot for a returned text.
inline constexpr int passes_text = 4;
inline constexpr int passes_char = 2;
inline constexpr int returns_text = 4;
// Local storage: every text a routine holds for its own use.
inline constexpr int text_storage = 256;

inline int stack_pointer = stack_size - entry_frame;

[[noreturn, gnu::noinline]] void stop_stack_exhausted(std::source_location where);

class Frame {
public:
    // The location goes by value, so that only the stop materialises it.
    Frame(int passed, int locals, std::source_location where = std::source_location::current())
        : saved_(stack_pointer)
    {
        const int after_linkage = stack_pointer - passed - call_linkage;
        if (after_linkage - locals < stack_reserve) [[unlikely]] stop_stack_exhausted(where);
        stack_pointer = after_linkage - locals;
    }
    ~Frame() { stack_pointer = saved_; }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    int saved_;
};
