#pragma once

#include "assembler.h"
#include "run_listing.h"

// Runs an assembled listing on an emulated 8086 and reads back its
// variables: the outcome is finished, division_fault or step_limit.
RunResult run_machine(const Assembly& assembly, const ListingRun& run);
