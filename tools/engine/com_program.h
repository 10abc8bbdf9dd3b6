#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>
#include <string>

#include "listing_refusal.h"

// A DOS .COM program made from a compiler's listing: the listing's lines as
// they stand, but for its exit, which jumps to an ending of ours; its
// variables as data words holding their start values. The ending prints
// every variable as asmrun does ("NAME=unsigned signed", sorted by name,
// CR LF) through DOS's character output and exits with status 0. A division
// fault prints one line saying so, as asmrun's message does ("division fault
// at listing line 7: division by zero"), then the variables, and exits with
// status 5; the program's own handler for it is set at the start and the
// old one put back before any exit. Should DOS not give the program the
// 64K for a stack segment of its own, it says so and exits with status 7.

struct ComBuild {
    std::optional<ListingRefusal> refusal = {};   // nothing: the program was made
    std::string program = {};                     // the .COM file's bytes
    std::set<std::string> variables = {};
    std::vector<std::string> notes = {};          // as run_listing gives them
};

// Refuses what run_listing refuses, with the same outcomes and messages;
// max_steps and max_trace_steps play no part. Throws std::runtime_error as
// run_listing does.
ComBuild build_com_program(const ListingRun& run, const AssemblerWatch& watch = {});

