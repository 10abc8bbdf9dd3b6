#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compiled_run.h"
#include "dosbox_run.h"

// A compiled program to run on DOSBox, with what it must end with.
struct DosCase {
    std::string label;          // names the case in a failure
    std::string listing;        // as the compiler wrote it
    Values inputs;
    Values expected;            // every variable's final value, by hand or by the reference
    bool faults = false;        // ends in a division fault
};

DosCase dos_case(std::string label, std::string_view compiler, std::string_view source, Values inputs,
                 Values expected, bool faults = false);

// The program asmrun --com, run as a process, makes of the listing.
std::string com_program(const std::string& listing, const Values& inputs);

// The values as the .COM program prints them.
std::string printed(const Values& values);
// What the .COM program prints for the engine's run of the same listing:
// for a division fault, the engine's message on a line of its own first.
std::string printed(const RunResult& engine);

// Makes each case's program, runs them all in one DOSBox run, and gives a
// line for each case where DOSBox's output, the engine's values (asmrun's)
// and the expected values do not all agree, and for a DOSBox run that did
// not finish.
std::vector<std::string> disagreements(const std::vector<DosCase>& cases);
