#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// Every bound the server puts on a request and on what it starts for it.
struct Limits {
    std::size_t max_body = 1 << 20;
    std::size_t max_source = 16 << 10;
    int max_source_lines = 1000;
    std::size_t max_listing = 512 << 10;
    std::chrono::milliseconds compile_time{2000};
    std::uint64_t max_steps = 1'000'000;
    std::size_t max_trace_steps = 10'000;
    std::size_t max_run_reply = 1'000'000;
    std::size_t max_inputs = 64;
    int max_children = 4;
};
