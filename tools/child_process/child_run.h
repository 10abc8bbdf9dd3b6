#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "child_wait.h"
#include "running_children.h"

// Runs a program without a shell: the given bytes on its standard input,
// its standard output captured up to a cap, its standard error dropped,
// kept from its start or merged into the output. The watch, the output cap
// and `abandoned` end it with SIGKILL, with its group when it leads one;
// a trace variant's trace, on its descriptor 3, is handed over as it comes.

enum class ErrorStream { discarded, kept, with_output };

struct ChildStreamChoice {
    bool input_as_file = false;  // standard input a file holding the input, not a pipe fed as the program reads
    ErrorStream errors = ErrorStream::discarded;
    // A stream of the caller's in place of the runner's own, for a run that
    // meets a failing stream: the descriptor to give, or -1 for none.
    std::optional<int> given_input = {}, given_output = {};
};

struct ChildLimits {
    ChildWatch watch;
    std::size_t max_output = 1 << 20;
    std::function<void(std::string_view)> on_trace;  // when set, descriptor 3 is a pipe read into it
    std::function<bool()> abandoned = {};            // asked every 50 ms when set; true ends the run
    std::function<void(pid_t)> each_turn = {};       // called every 50 ms with the running child, when set
};

struct ChildRun {
    std::string output;                 // at most max_output bytes
    std::string errors;                 // the start of standard error, when kept
    int status = -1;                    // exit status, or -1 when a signal or the runner ended it
    int signal = 0;                     // the signal that ended it, unless the runner did
    ChildEnd end = ChildEnd::exited;    // or what the watch ended it for
    bool output_cut = false;            // it wrote more than max_output bytes
    std::chrono::microseconds cpu{0};   // its user and system time
};

// Throws ChildNotStarted when the program cannot start.
ChildRun run_child(const ChildCommand& command, const ChildStreamChoice& streams, std::string_view input,
                   const ChildLimits& limits);

// A program run at its path alone, with no environment, no group of its own
// and its standard error dropped.
ChildRun run_child(const std::string& path, std::string_view input, const ChildLimits& limits);
