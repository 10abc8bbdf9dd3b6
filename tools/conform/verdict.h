#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bounded_run.h"

// How a learner's run fails against ours on the same source.

enum class FailureKind {
    crash,          // ended by a signal
    time_out,
    over_output,
    output,         // the listing differs, byte for byte
    exit_status,
    error_message,  // by meaning: a different error, or one where none is due
    runtime_stop,   // by meaning: a different run-time stop, or one where none is due
    variables,      // by meaning: the code ends with other values, or not as ours does
};

struct RunFailure {
    FailureKind kind;
    int signal = 0;        // for a crash
    std::string detail;    // one line for the reader
};

const char* kind_name(FailureKind kind);

// Where a run-time stop says it stood ("824F:002A" in "Runtime error 202 at
// 824F:002A.") names a place inside the compiler itself, which the language
// leaves to each one: unless `stop_location` is set, two outputs that
// differ in it alone are alike.
std::optional<RunFailure> byte_verdict(const BoundedRun& reference, const BoundedRun& learner, bool stop_location);

// Both listings run on the engine with a few sets of starting values made
// from the seed. Throws std::runtime_error when the engine cannot run.
std::optional<RunFailure> meaning_verdict(const BoundedRun& reference, const BoundedRun& learner, std::uint64_t seed,
                                          bool stop_location);

// The two locations when both outputs end in a stop line and the locations
// differ.
struct StopLocations {
    std::string ours, theirs;
};
std::optional<StopLocations> differing_stop_locations(std::string_view reference, std::string_view learner);
