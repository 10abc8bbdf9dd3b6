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
};

struct RunSetup {
    // Standard input: a regular file holding the input (the default) or a
    // pipe fed by the parent.
    bool input_through_pipe = false;
    std::chrono::milliseconds time_limit{20000};
    std::vector<std::string> arguments;   // after the program's name
};

ProgramRun run_program(const std::string& path, std::string_view input, const RunSetup& setup = {});

// The two halves of a run, for a test that acts on the program while it
// runs. Starts the program with the descriptors as its standard input,
// output and error; throws when it cannot start.
pid_t start_program(const std::string& path, const std::vector<std::string>& arguments, int input, int output,
                    int errors);
// Waits for the program to end, killing it once the time limit has passed,
// then reads back what it wrote on the two files.
ProgramRun await_program(pid_t child, std::chrono::milliseconds time_limit, int output, int errors);

// Paths of the built programs.
std::string compiler_path(std::string_view name);
