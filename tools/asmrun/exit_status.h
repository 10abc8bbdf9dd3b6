#pragma once

// asmrun's exit statuses: 0 for a run that finished and printed its values.
namespace exit_status {
inline constexpr int bad_arguments = 1;
inline constexpr int compile_error = 2;
inline constexpr int assembler_failure = 4;
inline constexpr int division_fault = 5;
inline constexpr int step_limit = 6;
inline constexpr int set_up_failure = 7;
inline constexpr int read_failure = 8;    // standard input
inline constexpr int write_failure = 9;   // standard output
}  // namespace exit_status
