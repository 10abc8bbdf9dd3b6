#pragma once

#include <chrono>
#include <cstddef>

// The bounds on each program started for a learner's source, the same in
// the playground and in onepass: a compiler run, and nasm behind a run.
inline constexpr std::chrono::milliseconds program_time_limit{2000};
inline constexpr std::size_t compile_listing_limit = 4 << 20;
inline constexpr std::size_t compile_trace_limit = 8 << 20;
