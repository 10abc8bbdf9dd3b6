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

// One standard stream made to fail, as a process meets it: the source is
// then not read (input rows) or the listing not kept (output rows).
enum class StreamFault {
    none,
    input_closed,         // no descriptor 0
    input_directory,      // a read fails: descriptor 0 is a directory
    input_break,          // descriptor 0 an empty pipe left open, and a keyboard break while it waits
    output_full_device,   // descriptor 1 is /dev/full
    output_closed,        // no descriptor 1
};

struct RunBounds {
    std::chrono::milliseconds time_limit;
    std::size_t output_limit;   // bytes of standard output kept at most; one more ends the run
    StreamFault stream = StreamFault::none;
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
