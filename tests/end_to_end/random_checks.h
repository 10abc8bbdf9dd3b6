#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reference_semantics.h"

// Seeded random sources with the final values the reference semantics gives
// them: the same seed makes the same case again.

struct Check {
    std::uint32_t seed;
    std::string compiler;
    std::string source;
    State inputs;
    bool faults;
    State expected;
};

// A random expression assigned to RESULT, written for barecomp and for
// spacedcomp; it faults when the expression divides by zero.
std::vector<Check> expression_checks(std::uint32_t seed);

inline constexpr int assignments_per_program = 40;
// That many random expressions in one progcomp program, each assigned to a
// name of its own; those that would fault are left out, so that every one
// is checked.
Check assignments_check(std::uint32_t seed);

// A random progcomp program with loops that end.
Check program_check(std::uint32_t seed);

// The values as " NAME=value" for each.
std::string shown(const State& values);
