#pragma once

#include <functional>
#include <string>
#include <string_view>

// A trace variant's trace (docs/trace-format.md) told one event a line,
// each read byte at its line and column and each listing line with its text.
//
// Text: "read 3:10 '<'", "read 4:1 end of text", "end seen 4:1",
// "enter compile_factor 1298: compile_program > ... > compile_factor",
// "refuse compile_factor 65100: ...", "leave compile_factor: ...",
// "line 2 at 1:4 \"\tMOV   [A],AX\"", "stop 202 at 0000:0000", "exit 0 after 4 bytes".
// The routine stack after the event stands after the colon, its outer part
// left out past eight routines, as "(12 more) > ...".
//
// JSON: one object a line, "event" one of read, read_end, end_seen, enter,
// refuse, leave, line, stop, exit, with offset, line and column, byte,
// routine, stack_bytes, frames (the routines on the stack after it), number,
// text, at and status where they belong.
//
// Hands the told lines to `write` a block at a time; throws a Failure on
// a trace not of that format.
void tell_trace(std::string_view trace, std::string_view source, std::string_view listing, bool json,
                const std::function<void(std::string_view)>& write);
