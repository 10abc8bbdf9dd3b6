#pragma once

#include "exit_status.h"

// onepass's exit statuses; a run's failures keep asmrun's (exit_status.h).
namespace onepass_status {
inline constexpr int compile_failed = 1;      // a file did not compile
inline constexpr int bad_usage = 2;
inline constexpr int unreadable_source = 8;
inline constexpr int unwritable_output = 9;
inline constexpr int compiler_failure = 10;   // not found, not started, past its limits, ended by a signal
}  // namespace onepass_status
