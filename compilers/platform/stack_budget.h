#pragma once

#include <source_location>

#include "trace_hooks.h"

// The compilers run as if on a 16-bit machine with a 65520-byte stack. Each
// routine charges its frame here on entry and gives it back on return, so
// deep nesting ends in run-time stop 202 at the depth that machine reaches.
//
// The frame rule. A call costs what the caller passes, then the linkage;
// the routine then checks that its locals still leave stack_reserve bytes
// free, and takes them. That machine passes a text as its address and the
// routine copies it into its own frame, and it holds every text it makes in
// the frame too, so the charge follows from the signature and the body:
//   passed  passes_text for each text parameter, passes_char or
//           passes_integer for each character or integer one, and
//           returns_text when it returns a text;
//   locals  text_copy for each text parameter, even one only handed on;
//           text_variable and integer_variable for each variable;
//           scalar_result when it returns a character, integer or truth
//           value; and text_temporary for each text that one statement
//           makes: a text a call returns, a join, a character or number
//           made a text. Temporaries are reused from one statement to the
//           next, so count those of the statement that needs the most.
// A routine without parameters or locals charges {0, 0}: the linkage alone.
// What stands for the machine's own work charges nothing: reading and
// writing the streams, upcase; so does the glue between the shared scanner
// and its variant.

inline constexpr int stack_size = 65520;
inline constexpr int stack_reserve = 512;
inline constexpr int call_linkage = 6;   // return address (segment and offset) and saved frame pointer
inline constexpr int entry_frame = 2;    // the program's entry checks nothing

// A length byte and 255 characters.
inline constexpr int text_size = 256;

// Passed by the caller.
inline constexpr int passes_text = 4;     // the text's address
inline constexpr int passes_char = 2;
inline constexpr int passes_integer = 2;
inline constexpr int returns_text = 4;    // the address of the caller's temporary that receives it

// Locals.
inline constexpr int text_copy = text_size;
inline constexpr int text_variable = text_size;
inline constexpr int text_temporary = text_size;
inline constexpr int integer_variable = 2;
inline constexpr int scalar_result = 2;

inline int stack_pointer = stack_size - entry_frame;

[[noreturn, gnu::noinline]] void stop_stack_exhausted(std::source_location where);

// A routine's charge for the time it runs, taken on entry and given back as
// it returns. A Frame also reports to the trace (trace_hooks.h): each frame
// taken, refused or given back, with the routine that its source_location
// names; the trace variants see the parse routines through these alone. In
// the compilers the hooks are empty and cost nothing.
class Frame {
public:
    // The location goes by value, so that only the stop materialises it.
    Frame(int passed, int locals, std::source_location where = std::source_location::current())
        : saved_(stack_pointer)
    {
        const int after_linkage = stack_pointer - passed - call_linkage;
        if (after_linkage - locals < stack_reserve) [[unlikely]] {
            trace_frame_refused(where, after_linkage - locals);
            stop_stack_exhausted(where);
        }
        // Reported before the pointer moves: in a routine that calls
        // nothing, no call then stands between the move and the restore,
        // and the compiler drops the move before the link has inlined
        // the empty hooks.
        trace_frame_entered(where, after_linkage - locals);
        stack_pointer = after_linkage - locals;
    }
    ~Frame()
    {
        stack_pointer = saved_;
        trace_frame_left();
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    int saved_;
};
