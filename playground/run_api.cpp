/*
 * Carries out a run request: checks its fields, runs the listing while holding a child slot, and
 * builds the JSON reply. Bad fields are refused before a slot is taken, and the slot is given back
 * before the reply is built. The trace is sent as differences, each step's stack against the step
 * before, and is cut once the reply would grow too large. Failures of the run are sorted into an
 * abandoned request, a passed deadline, and the rest, which go on to the caller.
 */
#include "run_api.h"

#include <algorithm>
#include <cstdio>
#include <malloc.h>

#include "refusal.h"
#include "request_fields.h"
#include "run_listing.h"

namespace {

bool is_variable_name(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The name as a message shows it: a control character (a NUL would cut the
// message short) as \xNN, and a backslash doubled so that none is taken
// for one.
std::string shown_name(std::string_view name)
{
    std::string shown;
    for (const char c : name) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for a control
        // character.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // Room for the backslash, the x, two hex digits and the closing NUL.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            if (c == '\\') shown += '\\';
            shown += c;
        }
    }
    return shown;
}

// A value is a 16-bit word, given signed or unsigned.
std::map<std::string, std::uint16_t> checked_inputs(const nlohmann::json& request, const Limits& limits)
{
    std::map<std::string, std::uint16_t> inputs;
    const auto given = request.find("inputs");
    if (given == request.end()) return inputs;
    if (!given->is_object()) throw Refusal{400, "inputs must be an object of NAME: value"};
    if (given->size() > limits.max_inputs)
        throw Refusal{413, "more than " + std::to_string(limits.max_inputs) + " inputs"};
    for (const auto& [name, value] : given->items()) {
        if (!is_variable_name(name)) throw Refusal{400, "input name " + shown_name(name) + " is not an upper-case variable name"};
        // The JSON parser stores a number without a minus sign as unsigned, so the first test
        // bounds 65535 and the second is left with negatives down to -32768. A fraction such as
        // 3.0 fails both.
        const bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= 65535
                          : value.is_number_integer() && value.get<std::int64_t>() >= -32768;
        if (!fits) throw Refusal{400, "input " + name + " must be an integer from -32768 to 65535"};
        // The cast wraps modulo 65536: -1 is stored as 65535, and -32768 as 32768.
        inputs[name] = static_cast<std::uint16_t>(value.get<std::int64_t>());
    }
    return inputs;
}

std::uint64_t checked_max_steps(const nlohmann::json& request, const Limits& limits)
{
    const auto given = request.find("max_steps");
    if (given == request.end()) return limits.max_steps;
    if (!given->is_number_unsigned() || given->get<std::uint64_t>() == 0)
        throw Refusal{400, "max_steps must be a positive integer"};
    // A request above the server's limit is not refused but lowered to it; the reply's max_steps
    // shows the number used.
    return std::min(given->get<std::uint64_t>(), limits.max_steps);
}

const char* outcome_name(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::finished: return "finished";
    case RunOutcome::compile_error: return "compile_error";
    case RunOutcome::assembler_failure: return "assembler_failure";
    case RunOutcome::division_fault: return "division_fault";
    case RunOutcome::step_limit: return "step_limit";
    }
    return "unknown";
}

// The words of `step` from SP upward up to the last one that `before`
// did not show at the same address.
nlohmann::json changed_stack(const TraceStep& step, const TraceStep* before)
{
    // Compares by address, not by index, because SP moves between steps. If the step before had SP
    // 100 and words [7, 8], a push of 5 gives SP 98 and [5, 7, 8]: index 2 is address 102, which
    // was index 1 before and also held 8.
    auto shown_before = [&](std::size_t at) {
        if (!before) return false;
        const std::uint32_t address = step.sp + 2 * std::uint32_t(at);
        if (address < before->sp || (address - before->sp) % 2 != 0) return false;
        const std::size_t there = (address - before->sp) / 2;
        return there < before->stack.size() && before->stack[there] == step.stack[at];
    };
    // Trimming starts at the far end and stops at the first changed word, so an unchanged word
    // nearer to SP is still sent. The push above leaves [5]; a pop to SP 102 with [8] leaves
    // nothing.
    std::size_t count = step.stack.size();
    while (count > 0 && shown_before(count - 1)) --count;
    return std::vector<std::uint16_t>(step.stack.begin(), step.stack.begin() + static_cast<std::ptrdiff_t>(count));
}

nlohmann::json step_json(const TraceStep& step, const TraceStep* before, const std::map<std::string, int>& index_of)
{
    nlohmann::json json = {step.listing_line, step.ip, step.flags, step.ax, step.bx, step.dx, step.sp,
                           changed_stack(step, before)};
    if (step.written) {
        // at() throws for an unknown name, so each variable a step writes must also be a key of
        // result.values.
        json.push_back(index_of.at(*step.written));
        json.push_back(step.written_value);
    }
    return json;
}

std::size_t reply_bytes(const nlohmann::json& json)
{
    // The dump arguments must match those used to send the reply, or the count would differ from
    // the bytes sent.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
}

nlohmann::json reply_of(const RunResult& result, std::uint64_t max_steps, const Limits& limits)
{
    // Gives each name its position in the variables array, so that a step can send a small number
    // in place of the name.
    std::map<std::string, int> index_of;
    nlohmann::json variables = nlohmann::json::array();
    for (const auto& [name, value] : result.values) {
        index_of.emplace(name, static_cast<int>(variables.size()));
        variables.push_back(name);
    }
    nlohmann::json reply = {{"outcome", outcome_name(result.outcome)}, {"message", result.message},
                            {"values", result.values},                 {"variables", variables},
                            {"trace", nlohmann::json::array()},        {"trace_limit", limits.max_trace_steps},
                            {"trace_cut", false},                      {"max_steps", max_steps},
                            {"notes", result.notes}};
    // Starts from the reply with an empty trace; each step then adds its own size and one byte for
    // a comma. The first step has no comma, so the count errs on the high side, and turning
    // trace_cut from false to true only shortens the text.
    std::size_t bytes = reply_bytes(reply);
    nlohmann::json& trace = reply["trace"];
    bool cut = result.trace_cut;
    for (std::size_t at = 0; at < result.trace.size(); ++at) {
        // The step before has always been sent, because the loop ends at the first one that does
        // not fit; a reader can therefore rebuild each stack from the changes.
        nlohmann::json step = step_json(result.trace[at], at > 0 ? &result.trace[at - 1] : nullptr, index_of);
        bytes += reply_bytes(step) + 1;
        if (bytes > limits.max_run_reply) {
            cut = true;
            break;
        }
        trace.push_back(std::move(step));
    }
    reply["trace_cut"] = cut;
    return reply;
}

// nasm past its time limit, or abandoned, is the request's refusal.
RunResult stopped_or_run(const ListingRun& run, const ChildWatch& watch)
{
    // Fixed before the run starts, so that the handler below can tell whether a failure came after
    // the time was up.
    const auto deadline = deadline_of(watch);
    const auto abandoned = [&watch] {
        auto entries = watched_entries(watch);
        // A timeout of 0 makes poll look at the entries and return at once, without waiting.
        return poll(entries.data(), entries.size(), 0) > 0 && is_abandoned(entries);
    };
    try {
        return run_listing(run, {watch.time_limit, abandoned});
    } catch (const std::runtime_error& failure) {
        // Asked before the deadline, so a request that is both abandoned and late counts as
        // abandoned.
        if (abandoned()) throw abandoned_request();
        if (std::chrono::steady_clock::now() >= deadline) throw Refusal{504, failure.what()};
        throw;
    }
}

}  // namespace

nlohmann::json run_reply(const nlohmann::json& request, const Limits& limits, RequestBudget& budget)
{
    if (!request.is_object()) throw Refusal{400, "the request must be a JSON object"};
    // Braces evaluate from left to right, so with several bad fields the listing's refusal comes
    // first, then the one for inputs.
    ListingRun run{checked_text(request, "listing", limits.max_listing), checked_inputs(request, limits), checked_max_steps(request, limits),
                   limits.max_trace_steps};
    // The lambda bounds the slot's life: it is released on return, or when a failure is thrown,
    // and is not held while the reply is built.
    const RunResult result = [&] {
        const ChildSlots::Held slot = budget.take_slot();
        return stopped_or_run(run, budget.run_watch());
    }();
    nlohmann::json reply = reply_of(result, run.max_steps, limits);
    // The engine's trace is freed by now; without this its memory stays with
    // the worker thread's heap for good, one heap per worker.
    malloc_trim(0);
    return reply;
}
