#pragma once

#include <cstdint>
#include <string_view>

#include "listing_format.h"

// Every byte of the listing and of the error report goes through these.

// TAB and the text; ends no line.
void write_indented(std::string_view text);
// An instruction line: TAB, the text, CR LF.
void write_instruction(std::string_view text);
// The two below stand for the caller's own writes to the stream, so they
// charge no frame.
// A label line: the label and ":" in column 0, then CR LF.
void write_label_line(std::string_view label);
// The number in signed decimal, then CR LF: the rest of the line that
// write_indented began.
void end_line_with_number(std::int16_t n);
// An empty line, then BEL, "Error: ", the message and ".".
void report_error(std::string_view message);
// A compile error ends the run with status 0, like a successful one. Out of
// line, so that the flattened routines that stop carry no copy of them.
[[noreturn, gnu::noinline]] void stop_with_error(std::string_view message);
[[noreturn, gnu::noinline]] void stop_expected(std::string_view what);
