#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Runs a command as the compilers are run, the source on standard input and
// the listing read from standard output, in a process group of its own that
// is ended as soon as the run is over; in a child subreaper nothing it
// starts outlives it.

struct RunBounds {
    std::chrono::milliseconds time_limit;
    std::size_t output_limit;   // bytes of standard output kept at most; one more ends the run
};

struct BoundedRun {
    std::string output;
    std::string errors;        // the start of standard error
    int status = -1;           // the exit status, or -1 when the run did not exit
    int signal = 0;            // the signal that ended it, or 0
    bool timed_out = false;    // ended by the kit at the time limit
    bool over_output = false;  // ended by the kit past the output limit
};

// Throws std::runtime_error when the command cannot be started.
BoundedRun run_bounded(const std::vector<std::string>& command, std::string_view input, const RunBounds& bounds);
