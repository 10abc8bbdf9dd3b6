#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "run_limits.h"

// Every bound the server puts on a connection, on a request and on what it
// starts for it.
struct Limits {
    std::size_t max_connections = 512;      // held at once; past it one is refused at accept
    int listen_backlog = 512;
    std::chrono::seconds idle_time{5};      // a connection waiting for its next request
    std::chrono::seconds request_time{10};  // from a request's first byte to the end of its body
    std::chrono::seconds write_time{5};     // for the reply to be taken in, each write
    std::size_t max_head = 64 << 10;        // request line and headers
    std::size_t max_request_line = 8 << 10; // with its CR LF, as the HTTP library allows
    std::size_t requests_per_connection = 100;
    std::size_t max_body = 1 << 20;
    std::size_t max_source = 256 << 10;
    int max_source_lines = 10'000;
    std::size_t max_listing = 512 << 10;                     // a listing sent to be run
    std::size_t max_compile_listing = compile_listing_limit;  // a listing a compile writes
    std::size_t max_compile_trace = compile_trace_limit;      // a compile's trace sent for the compile stepper
    std::chrono::milliseconds compile_time{program_time_limit};  // each compiler run, and nasm behind a run
    std::chrono::milliseconds slot_wait{1000};     // for a child slot, each run
    std::chrono::milliseconds request_wall_time{15000};  // all of a request's runs, from its start
    std::chrono::milliseconds request_cpu_time{20000};   // the CPU time of all a request's runs
    std::uint64_t max_steps = 1'000'000;
    std::size_t max_trace_steps = 10'000;
    std::size_t max_run_reply = 1'000'000;
    std::size_t max_inputs = 64;
    int max_children = 4;
};
