#pragma once

// onepass's exit statuses; the run outcomes keep asmrun's numbers.
namespace onepass_status {
inline constexpr int compile_failed = 1;      // a file did not compile
inline constexpr int bad_usage = 2;
inline constexpr int reserved_name = 3;
inline constexpr int assembler_failure = 4;
inline constexpr int division_fault = 5;
inline constexpr int step_limit = 6;
inline constexpr int set_up_failure = 7;
inline constexpr int unreadable_source = 8;
inline constexpr int unwritable_output = 9;
inline constexpr int compiler_failure = 10;   // not found, not started, past its limits, ended by a signal
}  // namespace onepass_status
