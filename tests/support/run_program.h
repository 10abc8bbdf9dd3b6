#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Runs a program as its users do: exact bytes on standard input, standard
// output and standard error captured, the exit status or the signal.

struct ProgramRun {
    std::string output;
    std::string errors;
    int status = -1;   // exit status, or -1 when a signal ended the run
    int signal = 0;    // the signal that ended the run, or 0
    bool timed_out = false;
    std::string trace;  // what it wrote on descriptor 3, when RunSetup asked for it
};

struct RunSetup {
    // Standard input: a regular file holding the input (the default) or a
    // pipe fed by the parent.
    bool input_through_pipe = false;
    std::chrono::milliseconds time_limit{20000};
    std::vector<std::string> arguments;   // after the program's name
    bool capture_trace = false;           // descriptor 3 open on a file, read back after
};

ProgramRun run_program(const std::string& path, std::string_view input, const RunSetup& setup = {});

// The two halves of a run, for a test that acts on the program while it
// runs. Starts the program with the descriptors as its standard input,
// output and error, and trace as its descriptor 3 unless it is -1; throws
// when it cannot start.
pid_t start_program(const std::string& path, const std::vector<std::string>& arguments, int input, int output,
                    int errors, int trace = -1);
// Waits for the program to end, killing it once the time limit has passed,
// then reads back what it wrote on the two files.
ProgramRun await_program(pid_t child, std::chrono::milliseconds time_limit, int output, int errors);

// Paths of the built programs.
std::string compiler_path(std::string_view name);
// The program of that name built as its trace variant.
std::string trace_variant_path(std::string_view name);
