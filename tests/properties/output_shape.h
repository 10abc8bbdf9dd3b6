#pragma once

#include <string>
#include <string_view>

#include "byte_difference.h"
#include "run_program.h"

// How a run ended, read from its output: the listing lines, then nothing,
// one error report, or a run-time stop message.
struct OutputReading {
    enum class Ending { complete, error_report, runtime_stop };
    Ending ending = Ending::complete;
    std::string listing;  // the listing lines, before any report
    std::string message;  // the error message or the stop message
    std::string fault;         // empty when the output has a valid shape
};

// Splits the output of one of the three programs into listing and ending,
// checking every line against the line forms that program can write.
OutputReading read_output(std::string_view program, std::string_view output);

// Empty when the run ended as the programs may end: status 0 or 202, no
// signal, no time-out, nothing on standard error, output of a valid shape.
std::string run_fault(std::string_view program, const ProgramRun& run);

