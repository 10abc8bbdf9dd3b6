#pragma once

#include <array>
#include <string_view>

// asmrun's exit statuses, the one place that gives them: the usage is made
// from this table, and a test holds the manual page against it.
namespace exit_status {
inline constexpr int finished = 0;
inline constexpr int bad_arguments = 1;
inline constexpr int compile_error = 2;
inline constexpr int assembler_failure = 4;
inline constexpr int division_fault = 5;
inline constexpr int step_limit = 6;
inline constexpr int set_up_failure = 7;
inline constexpr int read_failure = 8;    // standard input
inline constexpr int write_failure = 9;   // standard output

struct Meaning {
    int status;
    std::string_view text;   // how the usage names it; the README and the manual page start so
};

inline constexpr std::array<Meaning, 9> meanings = {{
    {finished, "finished (or FILE written)"},
    {bad_arguments, "bad arguments"},
    {compile_error, "compile error"},
    {assembler_failure, "assembler failure"},
    {division_fault, "division fault"},
    {step_limit, "step limit"},
    {set_up_failure, "set-up failure (or FILE not written)"},
    {read_failure, "standard input unreadable"},
    {write_failure, "standard output unwritable"},
}};
}  // namespace exit_status
