#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "run_program.h"

// onepass as its users run it, on files in a scratch folder of the test's own
// (files.h).

std::string onepass_path();

// onepass with the arguments, standard output and error to files.
ProgramRun run_onepass(const std::vector<std::string>& arguments);

// onepass with standard error, and standard output with it, on a
// pseudo-terminal or on a pipe, in an environment of exactly these
// variables; what it wrote and its exit status.
enum class Attached { terminal, pipe };
struct AttachedRun {
    std::string written;
    int status = -1;
};
AttachedRun run_attached(Attached to, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment);
