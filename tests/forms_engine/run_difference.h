#pragma once

#include <string>

#include "assembler.h"
#include "run_listing.h"

// The first difference between two assemblies or two runs, told for a
// failed expectation; empty when they are equal in every field.
std::string assembly_difference(const Assembly& expected, const Assembly& got);
std::string run_difference(const RunResult& expected, const RunResult& got);
