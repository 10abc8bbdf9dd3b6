/*
 * Turns a run request into a checked ListingRun, and a RunResult into the reply's JSON.
 * checked_run reads the listing, inputs, max_steps and first_step in turn and returns the first
 * Refusal it meets. run_reply_json writes the fixed fields, then adds trace steps one at a time,
 * each told as its difference from the machine already shown, until the byte limit.
 * run_reply_to_body joins the two around a ListingMachine. Registers, variables and trace steps
 * refer to each other by position, so their orders must stay in step.
 */
#include "run_request.h"

#include <algorithm>
#include <optional>

#include "c_escaped.h"
#include "compile_request.h"

namespace {

bool is_variable_name(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

using Refused = std::optional<Refusal>;

// A value is a 16-bit word, given signed or unsigned.
Refused check_inputs(const nlohmann::json& request, const Limits& limits,
                     std::map<std::string, std::uint16_t>& inputs)
{
    const auto given = request.find("inputs");
    if (given == request.end()) return std::nullopt;
    if (!given->is_object()) return Refusal{400, "inputs must be an object of NAME: value"};
    if (given->size() > limits.max_inputs)
        return Refusal{413, "more than " + std::to_string(limits.max_inputs) + " inputs"};
    for (const auto& [name, value] : given->items()) {
        // Once past this test the name is only A to Z, so the message below can show it unescaped.
        if (!is_variable_name(name))
            return Refusal{400, "input name " + c_escaped(name, '"', PastAscii::kept) + " is not an upper-case variable name"};
        // The parser stores a whole number as unsigned unless it has a minus sign, so the second
        // test is for negatives. A fraction such as 1.0 is neither kind and is refused.
        const bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= 65535
                          : value.is_number_integer() && value.get<std::int64_t>() >= -32768;
        if (!fits) return Refusal{400, "input " + name + " must be an integer from -32768 to 65535"};
        // Negative values wrap to their 16-bit pattern: -1 becomes 65535 and -32768 becomes 32768.
        inputs[name] = static_cast<std::uint16_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

Refused check_max_steps(const nlohmann::json& request, const Limits& limits, std::uint64_t& max_steps)
{
    max_steps = limits.max_steps;
    const auto given = request.find("max_steps");
    if (given == request.end()) return std::nullopt;
    if (!given->is_number_unsigned() || given->get<std::uint64_t>() == 0)
        return Refusal{400, "max_steps must be a positive integer"};
    // A larger request is lowered, not refused: 5000000 becomes 1000000 under the default limit.
    max_steps = std::min(given->get<std::uint64_t>(), limits.max_steps);
    return std::nullopt;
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
    // Reached only by a value that is none of the cases above.
    return "unknown";
}

Refused check_first_step(const nlohmann::json& request, std::uint64_t max_steps, std::uint64_t& first_step)
{
    first_step = 0;
    const auto given = request.find("first_step");
    if (given == request.end()) return std::nullopt;
    if (!given->is_number_unsigned() || given->get<std::uint64_t>() >= max_steps)
        return Refusal{400, "first_step must be an integer from 0 to max_steps - 1"};
    first_step = given->get<std::uint64_t>();
    return std::nullopt;
}

// The stack words the reply has shown so far, by address: -1 for none.
using ShownStack = std::vector<std::int32_t>;

void show_words(ShownStack& shown, std::uint16_t sp, const std::vector<std::uint16_t>& words)
{
    // The mask wraps addresses at 64 KB: with sp 0xFFFE the second word is at 0x0000.
    for (std::size_t at = 0; at < words.size(); ++at) shown[(sp + 2 * at) & 0xFFFF] = words[at];
}

// The words from SP upward up to the last one that the reply has not yet
// shown at its address, and from then on shown.
nlohmann::json changed_stack(std::uint16_t sp, const std::vector<std::uint16_t>& stack, ShownStack& shown)
{
    // Counted down from the far end, so a change deep in the stack also sends the words between it
    // and SP, shown or not. A push of 7 onto a stack already shown gives [7]; a pop leaves only
    // shown words and gives an empty list.
    std::size_t count = stack.size();
    while (count > 0 && shown[(sp + 2 * (count - 1)) & 0xFFFF] == stack[count - 1]) --count;
    const std::vector<std::uint16_t> changed(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(count));
    show_words(shown, sp, changed);
    return changed;
}

// [register index, value, ...] for each register that differs.
nlohmann::json changed_registers(const Registers& now, const Registers& before)
{
    // Made an array at once, so that a step changing no register sends [] and not null.
    nlohmann::json changed = nlohmann::json::array();
    for (std::size_t at = 0; at < register_fields.size(); ++at) {
        const auto field = register_fields[at].second;
        if (now.*field == before.*field) continue;
        changed.push_back(at);
        changed.push_back(now.*field);
    }
    return changed;
}

nlohmann::json step_json(const TraceStep& step, const Registers& before, ShownStack& shown,
                         const std::map<std::string, int>& index_of)
{
    nlohmann::json json = {step.listing_line, changed_registers(step.registers, before),
                           changed_stack(step.registers.sp, step.stack, shown)};
    if (step.written) {
        // The written variable must be among result.values, from which run_reply_json fills
        // index_of; at() fails on another name.
        json.push_back(index_of.at(*step.written));
        json.push_back(step.written_value);
    }
    return json;
}

// One field a listing line, in order, separated by blanks: the hexadecimal
// of the bytes the line made, empty for a line that made none.
std::string code_fields(const std::vector<ListedInstruction>& code)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string fields;
    int line = 1;
    for (const ListedInstruction& instruction : code) {
        for (; line < instruction.listing_line; ++line) fields += ' ';
        for (const char byte : instruction.bytes) {
            // A negative char would give a negative index into digits.
            const auto value = static_cast<unsigned char>(byte);
            fields += digits[value >> 4];
            fields += digits[value & 15];
        }
    }
    return fields;
}

nlohmann::json start_json(const TraceStart& start)
{
    nlohmann::json registers = nlohmann::json::array();
    for (const auto& [name, field] : register_fields) registers.push_back(start.registers.*field);
    nlohmann::json values = nlohmann::json::array();
    // Sent without names, so start.values must have the same names in the same order as
    // result.values.
    for (const auto& [name, value] : start.values) values.push_back(value);
    return {{"registers", registers}, {"stack", start.stack}, {"values", values}};
}

std::size_t reply_bytes(const nlohmann::json& json)
{
    // Measured on the text as it is sent, since escaping and replaced bytes change the length.
    return reply_text(json).size();
}

}  // namespace

nlohmann::json run_reply_json(const RunResult& result, const ListingRun& run, const Limits& limits)
{
    std::map<std::string, int> index_of;
    nlohmann::json variables = nlohmann::json::array();
    nlohmann::json addresses = nlohmann::json::array();
    for (const auto& [name, value] : result.values) {
        // The index is the name's place in variables: with A and C, A is 0 and C is 1.
        index_of.emplace(name, static_cast<int>(variables.size()));
        variables.push_back(name);
        addresses.push_back(result.addresses.at(name));
    }
    nlohmann::json registers = nlohmann::json::array();
    // The same table and order that changed_registers takes its indexes from.
    for (const auto& [name, field] : register_fields) registers.push_back(name);
    nlohmann::json reply = {{"outcome", outcome_name(result.outcome)}, {"message", result.message},
                            {"values", result.values},                 {"variables", variables},
                            {"addresses", addresses},                  {"registers", registers},
                            {"first_step", run.first_traced_step},     {"steps", result.executed},
                            {"start", start_json(result.trace_start)}, {"trace", nlohmann::json::array()},
                            {"trace_limit", limits.max_trace_steps},   {"trace_cut", false},
                            {"max_steps", run.max_steps},              {"notes", result.notes}};
    if (run.first_traced_step == 0) {
        reply["code"] = code_fields(result.code);
        reply["code_start"] = code_start;
    }
    // Taken after code is added, so that its bytes count. These fields are sent even if they pass
    // the limit alone; the trace then stays empty.
    std::size_t bytes = reply_bytes(reply);
    nlohmann::json& trace = reply["trace"];
    // Starts true if the run itself cut the trace; the loop below can only set it, not clear it.
    bool cut = result.trace_cut;
    const Registers* before = &result.trace_start.registers;
    // One entry for each 16-bit address. A word is 0 to 65535, so -1 matches none.
    ShownStack shown(0x10000, -1);
    // The start's stack goes out in the reply, so it counts as shown and the first step sends only
    // what it changed.
    show_words(shown, before->sp, result.trace_start.stack);
    for (const TraceStep& step : result.trace) {
        nlohmann::json json = step_json(step, *before, shown, index_of);
        // The extra byte is the comma between steps. The first step has none, so the sum errs on
        // the high side.
        bytes += reply_bytes(json) + 1;
        if (bytes > limits.max_run_reply) {
            cut = true;
            // step_json has already marked this step's words as shown although it is dropped, so
            // no later step may be added.
            break;
        }
        trace.push_back(std::move(json));
        before = &step.registers;
    }
    reply["trace_cut"] = cut;
    return reply;
}

std::string reply_text(const nlohmann::json& reply)
{
    // The default error handler throws on bytes that are not UTF-8.
    return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::variant<ListingRun, Refusal> checked_run(const nlohmann::json& request, const Limits& limits)
{
    if (!request.is_object()) return Refusal{400, "the request must be a JSON object"};
    auto listing = text_field(request, "listing", limits.max_listing);
    if (auto* refusal = std::get_if<Refusal>(&listing)) return std::move(*refusal);
    ListingRun run{.listing = std::move(std::get<std::string>(listing)), .inputs = {}, .max_trace_steps = limits.max_trace_steps};
    if (Refused refusal = check_inputs(request, limits, run.inputs)) return std::move(*refusal);
    if (Refused refusal = check_max_steps(request, limits, run.max_steps)) return std::move(*refusal);
    // Must follow check_max_steps, as it compares with the lowered max_steps: first_step 1000000
    // is refused even if the request asked for 5000000 steps.
    if (Refused refusal = check_first_step(request, run.max_steps, run.first_traced_step)) return std::move(*refusal);
    return run;
}

BodyReply run_reply_to_body(ListingMachine& machine, std::string_view body, const Limits& limits)
{
    const auto refused = [](const Refusal& refusal) {
        return BodyReply{refusal.status, reply_text({{"message", refusal.what()}})};
    };
    // Tested before parsing, so an oversized body costs no parse.
    if (body.size() > limits.max_body) return refused(too_large("request body", limits.max_body));
    // With exceptions turned off, bad JSON comes back as a discarded value.
    const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
    if (request.is_discarded()) return refused({400, "the request body is not JSON"});
    auto run = checked_run(request, limits);
    if (const auto* refusal = std::get_if<Refusal>(&run)) return refused(*refusal);
    const ListingRun& checked = std::get<ListingRun>(run);
    return {200, reply_text(run_reply_json(run_listing_on(machine, checked), checked, limits))};
}
