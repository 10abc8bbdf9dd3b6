#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assembler_watch.h"

// Assembles a compiler's listing with nasm and runs it on an emulated 8086:
// the engine behind asmrun and the playground's run API.

struct ListingRun {
    std::string listing;                           // the compiler's output, exactly
    std::map<std::string, std::uint16_t> inputs;   // starting values, by variable name; others are ignored
    std::uint64_t max_steps = 1'000'000;           // instructions executed at most
    std::size_t max_trace_steps = 0;               // 0: no trace
};

struct TraceStep {
    int listing_line = 0;                 // 1-based line of the listing about to execute
    std::uint16_t ax = 0, bx = 0, dx = 0, sp = 0;   // as the instruction left them
    std::vector<std::uint16_t> stack;     // the words from SP up to the top of the stack (512 at most)
    std::optional<std::string> written;   // the variable this instruction wrote, if any
    std::uint16_t written_value = 0;
    std::uint16_t ip = 0, flags = 0;      // as the instruction left them: ip is the next one's offset
};

enum class RunOutcome {
    finished,           // INT 21h function 4Ch, or the end of the listing's code
    compile_error,      // the listing holds the compiler's error line
    assembler_failure,
    division_fault,     // division by zero or a quotient too large
    step_limit,         // max_steps executed without finishing
};

struct RunResult {
    RunOutcome outcome = RunOutcome::finished;
    std::string message;                            // for every outcome but finished
    std::map<std::string, std::uint16_t> values;    // final value of every variable
    std::vector<TraceStep> trace;
    bool trace_cut = false;                         // more steps ran than the trace holds
    std::vector<std::string> notes;                 // what a reader of the listing should know, for every outcome
};

// Throws std::runtime_error when the run cannot be set up or carried out:
// no temporary directory, nasm not on PATH, nasm ended by a signal or
// stopped by the watch, the emulator refusing to start.
RunResult run_listing(const ListingRun& run, const AssemblerWatch& watch = {});
