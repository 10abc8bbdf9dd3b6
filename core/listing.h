#pragma once

#include <string_view>

// Every byte of the listing and of the error report goes through these.

// TAB and the text; ends no line.
void write_indented(std::string_view text);
// An instruction line: TAB, the text, CR LF.
void write_instruction(std::string_view text);
// An empty line, then BEL, "Error: ", the message and ".".
void report_error(std::string_view message);
// A compile error ends the run with status 0, like a successful one. The
// stops stay out of line, so that the routines flattened for speed carry
// no copy of them.
[[noreturn, gnu::noinline]] void stop_with_error(std::string_view message);
[[noreturn, gnu::noinline]] void stop_expected(std::string_view what);

inline constexpr std::string_view line_end = "\r\n";
