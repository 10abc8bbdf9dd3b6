#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "run_listing.h"

using Values = std::map<std::string, std::uint16_t>;

// The listing one of the compilers, run as a process, writes for the source.
std::string compiled(std::string_view compiler, std::string_view source);

// Compiles the source with one of the compilers, run as a process, and runs
// its listing on the engine. Throws when the compiler itself does not exit
// with status 0.
RunResult compile_and_run(std::string_view compiler, std::string_view source, const Values& inputs = {},
                          std::uint64_t max_steps = 1'000'000);

// One assignment written without blanks, as each compiler takes it: alone
// for barecomp and spacedcomp, in a program's block for progcomp.
std::string as_source_for(std::string_view compiler, std::string_view assignment);

// A readable account of a run for a failed expectation.
std::string describe(const RunResult& result);
