#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assembler_watch.h"

// Assembles a compiler's listing with nasm and runs it on an emulated 8086:
// the engine behind asmrun and the playground's run API.

struct ListingRun {
    std::string listing;                           // the compiler's output, exactly
    std::map<std::string, std::uint16_t> inputs;   // starting values, by variable name; others are ignored
    std::uint64_t max_steps = 1'000'000;           // instructions executed at most
    std::size_t max_trace_steps = 0;               // 0: no trace
    // The trace starts after this many instructions, run untraced: the run
    // is the same each time, so any stretch of it can be traced again.
    std::uint64_t first_traced_step = 0;
};

struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, sp = 0;
    std::uint16_t cs = 0, ds = 0, ss = 0, es = 0, ip = 0, flags = 0;
};

// Each register with its name, in the order the trace gives them.
inline constexpr std::array<std::pair<std::string_view, std::uint16_t Registers::*>, 14> register_fields{{
    {"AX", &Registers::ax}, {"BX", &Registers::bx}, {"CX", &Registers::cx}, {"DX", &Registers::dx},
    {"SI", &Registers::si}, {"DI", &Registers::di}, {"BP", &Registers::bp}, {"SP", &Registers::sp},
    {"CS", &Registers::cs}, {"DS", &Registers::ds}, {"SS", &Registers::ss}, {"ES", &Registers::es},
    {"IP", &Registers::ip}, {"FLAGS", &Registers::flags},
}};

struct TraceStep {
    int listing_line = 0;                 // 1-based line of the listing about to execute
    Registers registers;                  // as the instruction left them: ip is the next one's offset
    std::vector<std::uint16_t> stack;     // the words from SP up to the top of the stack (512 at most)
    std::optional<std::string> written;   // the variable this instruction wrote, if any
    std::uint16_t written_value = 0;
};

// The machine before the trace's first step: after first_traced_step
// instructions, or as a run that ended sooner left it.
struct TraceStart {
    Registers registers;
    std::vector<std::uint16_t> stack;               // as in a step
    std::map<std::string, std::uint16_t> values;    // every variable
};

// A listing line that made code: where its bytes lie in the segment and
// the bytes as the machine runs them.
struct ListedInstruction {
    int listing_line = 0;
    std::uint16_t offset = 0;
    std::string bytes;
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
    int fault_listing_line = 0;                     // the division that faulted, when it is known
    std::map<std::string, std::uint16_t> values;    // final value of every variable
    std::vector<TraceStep> trace;
    bool trace_cut = false;                         // more steps ran than the trace holds
    TraceStart trace_start;                         // with a trace
    std::uint64_t executed = 0;                     // instructions executed, counted with a trace
    std::map<std::string, std::uint16_t> addresses; // each variable's word, its offset in the segment
    std::vector<ListedInstruction> code;            // in the listing's order, once it is assembled
    std::vector<std::string> notes;                 // what a reader of the listing should know, for every outcome
};

// Throws std::runtime_error when the run cannot be set up or carried out:
// no temporary directory, nasm not on PATH, nasm ended by a signal or
// stopped by the watch, the emulator refusing to start.
RunResult run_listing(const ListingRun& run, const AssemblerWatch& watch = {});
