#pragma once

#include <ostream>
#include <span>
#include <string>

#include "compiled_run.h"

// The programs and the assignments whose final values were worked out by
// hand, shared by every machine that runs them.

struct ProgramCase {
    std::string compiler;
    std::string source;   // the text, or the name of a file in examples/
    Values inputs;
    Values expected;
};

extern const std::span<const ProgramCase> program_cases;

inline void PrintTo(const ProgramCase& row, std::ostream* out) { *out << row.compiler << ' ' << row.source; }

// The text of a file in examples/.
std::string example(const std::string& name);
// The case's source text, read from examples/ where the case names a file.
std::string source_of(const ProgramCase& row);

struct ArithmeticCase {
    std::string assignment;
    Values inputs;
    Values expected;   // every variable's final value
};

extern const std::span<const ArithmeticCase> arithmetic_cases;

inline void PrintTo(const ArithmeticCase& row, std::ostream* out) { *out << row.assignment; }

// Assignments that divide by zero, as as_source_for takes them.
extern const std::span<const char* const> division_by_zero_assignments;
