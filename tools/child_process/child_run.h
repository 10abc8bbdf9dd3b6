#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "child_wait.h"

// Runs a program with a fixed argument vector (its path alone), no shell,
// the given bytes on standard input, standard output captured; the watch
// and an output cap both end it with SIGKILL. A trace variant's trace, on
// its descriptor 3, is handed over as it comes.

struct ChildLimits {
    ChildWatch watch;
    std::size_t max_output = 1 << 20;
    std::function<void(std::string_view)> on_trace;  // when set, descriptor 3 is a pipe read into it
};

struct ChildRun {
    std::string output;
    int status = -1;                    // exit status, or -1 when a signal ended it
    ChildEnd end = ChildEnd::exited;    // or what the watch ended it for
    bool output_cut = false;            // it wrote more than max_output bytes
    std::chrono::microseconds cpu{0};   // its user and system time
};

ChildRun run_child(const std::string& path, std::string_view input, const ChildLimits& limits);
