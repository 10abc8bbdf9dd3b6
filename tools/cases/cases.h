#pragma once

#include <string>
#include <vector>

// The rows of the black-box tables: a program, the exact input bytes and the
// exact listing it writes. Every row ends with status 0 and writes nothing on
// standard error.

struct ProgramCase {
    std::string program;
    std::string name;
    std::string input;
    std::string output;
};

// spacedcomp and barecomp on one assignment.
std::vector<ProgramCase> assignment_cases();

// progcomp on whole programs.
std::vector<ProgramCase> program_cases();
