#include "run_api.h"

#include <algorithm>

#include "refusal.h"
#include "request_fields.h"
#include "run_listing.h"

namespace {

bool is_variable_name(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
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
        if (!is_variable_name(name)) throw Refusal{400, "input name " + name + " is not an upper-case variable name"};
        const bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= 65535
                          : value.is_number_integer() && value.get<std::int64_t>() >= -32768;
        if (!fits) throw Refusal{400, "input " + name + " must be an integer from -32768 to 65535"};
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
    return std::min(given->get<std::uint64_t>(), limits.max_steps);
}

const char* outcome_name(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::finished: return "finished";
    case RunOutcome::compile_error: return "compile_error";
    case RunOutcome::reserved_name: return "reserved_name";
    case RunOutcome::assembler_failure: return "assembler_failure";
    case RunOutcome::division_fault: return "division_fault";
    case RunOutcome::step_limit: return "step_limit";
    }
    return "unknown";
}

nlohmann::json step_json(const TraceStep& step)
{
    return {{"line", step.listing_line}, {"ax", step.ax}, {"bx", step.bx}, {"dx", step.dx}, {"sp", step.sp},
            {"stack", step.stack},       {"written", step.written ? nlohmann::json(*step.written) : nullptr},
            {"value", step.written_value}};
}

// nasm past its time limit, or abandoned, is the request's refusal.
RunResult stopped_or_run(const ListingRun& run, const ChildWatch& watch)
{
    const auto deadline = deadline_of(watch);
    const auto abandoned = [&watch] {
        auto entries = watched_entries(watch);
        return poll(entries.data(), entries.size(), 0) > 0 && is_abandoned(entries);
    };
    try {
        return run_listing(run, {watch.time_limit, abandoned});
    } catch (const std::runtime_error& failure) {
        if (abandoned()) throw abandoned_request();
        if (std::chrono::steady_clock::now() >= deadline) throw Refusal{504, failure.what()};
        throw;
    }
}

}  // namespace

nlohmann::json run_reply(const nlohmann::json& request, const Limits& limits, const ChildWatch& watch)
{
    if (!request.is_object()) throw Refusal{400, "the request must be a JSON object"};
    ListingRun run{checked_text(request, "listing", limits.max_listing), checked_inputs(request, limits), checked_max_steps(request, limits),
                   limits.max_trace_steps};
    const RunResult result = stopped_or_run(run, watch);

    nlohmann::json trace = nlohmann::json::array();
    for (const TraceStep& step : result.trace) trace.push_back(step_json(step));
    return {{"outcome", outcome_name(result.outcome)}, {"message", result.message},
            {"values", result.values},                 {"trace", trace},
            {"trace_limit", limits.max_trace_steps},   {"trace_cut", result.trace_cut},
            {"max_steps", run.max_steps}};
}
