#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "listing_format.h"

// What the engine reads from a listing before anything is assembled.

// The listing's one call to DOS, its exit, and the line of it.
constexpr char exit_call_instruction[] = "INT   21h";
constexpr std::string_view exit_call = JoinedText<instruction_indent, exit_call_instruction>::text;
// The listing's one instruction that can fault, and the line of it.
constexpr char division_instruction[] = "DIV   BX";
constexpr std::string_view division = JoinedText<instruction_indent, division_instruction>::text;

// The listing split at its line ends (CR LF, or LF alone), without them.
std::vector<std::string_view> split_lines(std::string_view listing);

// Where the compiler's own report starts in its output, and its text: the
// message of its error line ("'THEN' Expected.") or its run-time stop
// message ("Runtime error 202 at 0000:0000."), without the line end.
struct CompilerReport {
    enum Kind { error_line, stop_message } kind;
    std::size_t start;
    std::string_view text;
};
std::optional<CompilerReport> compiler_report(std::string_view listing);

// The compiler's own failure, when the listing ends in one: its error line
// ("compile error: 'THEN' Expected.") or its run-time stop message.
std::optional<std::string> compiler_failure(std::string_view listing);

// The 1-based number of the first line that is none of the lines the
// compilers write, or 0. Only those lines go to the assembler, so a listing
// can hold no assembler directive, no file name and no macro; and INT 21h
// must follow MOV AX,4C00h, so the only system call is the exit.
std::size_t first_foreign_line(const std::vector<std::string_view>& lines);

// The names in square brackets, each once.
std::set<std::string> variables_of(const std::vector<std::string_view>& lines);

// The line as the assembler is given it: a variable in the assembler's
// escaped form ([$SI]), so that every name is read as the variable it is,
// whatever else the assembler knows by that name.
std::string assembler_form(std::string_view line);
