#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "assembler.h"
#include "machine_layout.h"
#include "run_listing.h"

// The trace as every machine records it: each instruction counted before it
// runs, its step opened once the trace has started (after first_traced_step
// instructions) and while it has room, and closed with the state the
// instruction leaves; a write to a variable's word noted on the open step.
// A machine is read through registers(), stack_word(offset) and
// program_word(offset).
template <class Machine>
class TraceRecorder {
public:
    TraceRecorder(const Machine& machine, const Assembly& assembly, const ListingRun& run, RunResult& result)
        : machine_{machine}, assembly_{assembly}, run_{run}, result_{result}
    {
        for (const auto& [name, offset] : assembly.variable_at) variable_named_.emplace(offset, name);
    }

    // Before the instruction at this offset of the program segment.
    void before_instruction(std::uint16_t offset)
    {
        close_step();
        const std::uint64_t before = result_.executed++;
        if (before < run_.first_traced_step) return;
        if (!started_) take_start();
        if (result_.trace.size() == run_.max_trace_steps) {
            result_.trace_cut = true;
            return;
        }
        const auto line = assembly_.line_at.find(offset);
        TraceStep& step = result_.trace.emplace_back();
        step.listing_line = line == assembly_.line_at.end() ? 0 : line->second;
        step_open_ = true;
    }

    // After a write of this word at this offset of the program segment.
    void wrote(std::uint16_t offset, std::uint16_t value)
    {
        const auto variable = variable_named_.find(offset);
        if (!step_open_ || variable == variable_named_.end()) return;
        result_.trace.back().written = variable->second;
        result_.trace.back().written_value = value;
    }

    // Once the run has stopped: a run that ended before the trace started
    // gives its end as the start.
    void finish()
    {
        close_step();
        if (run_.max_trace_steps > 0 && !started_) take_start();
    }

    std::map<std::string, std::uint16_t> values() const
    {
        std::map<std::string, std::uint16_t> values;
        for (const auto& [name, offset] : assembly_.variable_at) values.emplace(name, machine_.program_word(offset));
        return values;
    }

private:
    static constexpr std::size_t most_stack_words = 512;

    std::vector<std::uint16_t> stack(std::uint16_t sp) const
    {
        std::vector<std::uint16_t> words;
        for (std::uint32_t at = sp; at < stack_top && words.size() < most_stack_words; at += 2)
            words.push_back(machine_.stack_word(static_cast<std::uint16_t>(at)));
        return words;
    }

    void take_start()
    {
        started_ = true;
        TraceStart& start = result_.trace_start;
        start.registers = machine_.registers();
        start.stack = stack(start.registers.sp);
        start.values = values();
    }

    void close_step()
    {
        if (!step_open_) return;
        step_open_ = false;
        TraceStep& step = result_.trace.back();
        step.registers = machine_.registers();
        step.stack = stack(step.registers.sp);
    }

    const Machine& machine_;
    const Assembly& assembly_;
    const ListingRun& run_;
    RunResult& result_;
    std::map<std::uint16_t, std::string> variable_named_;
    bool started_ = false;     // the trace's start is taken
    bool step_open_ = false;   // the last step still waits for the state it leaves
};
