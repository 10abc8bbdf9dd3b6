#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Runs DOS .COM programs on DOSBox, headless, many in one run: each from a
// batch file, its output redirected to a file of its own.

struct DosProgram {
    std::string bytes;     // the .COM file
    std::string prefix;    // a DOS command to start it with (LOADFIX -520), or none
};

struct DosOutcome {
    bool ran = false;                // DOSBox came to the program
    std::string output;              // what it wrote on standard output
    std::optional<int> status;       // 0, 5 or 7, which are all the batch tells apart
};

struct DosBoxRun {
    bool finished = false;           // DOSBox ended by itself within the time limit
    std::string problem;             // why not, when it did not
    std::chrono::milliseconds took{0};
    std::vector<DosOutcome> programs;
};

// The time limit grows with the number of programs.
DosBoxRun run_on_dosbox(const std::vector<DosProgram>& programs);
