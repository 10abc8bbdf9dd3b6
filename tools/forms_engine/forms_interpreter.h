#pragma once

#include "assembler.h"
#include "run_listing.h"

// Runs an assembled listing on an 8086 that knows only the instructions the
// compilers' lines make, set up and traced as the engine's emulator is: the
// code and the variables in one segment, the stack in its own, SP at FFFEh,
// FLAGS at 0002h. Where the 8086 leaves a flag open, it is set as that
// emulator sets it: after MUL, CF = OF = (DX is not 0), ZF, SF and PF from
// AX, AF 0; DIV leaves every flag. A division fault leaves IP at the DIV and
// changes nothing. The outcome is finished, division_fault or step_limit;
// bytes it cannot run stop it as an assembler_failure.
RunResult run_forms(const Assembly& assembly, const ListingRun& run);
