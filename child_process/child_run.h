#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "child_wait.h"

// Runs a program with a fixed argument vector (its path alone), no shell,
// the given bytes on standard input, standard output captured; the watch
// and an output cap both end it with SIGKILL.

struct ChildLimits {
    ChildWatch watch;
    std::size_t max_output = 1 << 20;
};

struct ChildRun {
    std::string output;
    int status = -1;                    // exit status, or -1 when a signal ended it
    ChildEnd end = ChildEnd::exited;    // or what the watch ended it for
    bool output_cut = false;            // it wrote more than max_output bytes
};

ChildRun run_child(const std::string& path, std::string_view input, const ChildLimits& limits);
