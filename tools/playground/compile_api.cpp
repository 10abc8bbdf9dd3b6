#include "compile_api.h"

#include <algorithm>

#include "child_run.h"
#include "compile_hint.h"
#include "compile_trace.h"
#include "refusal.h"
#include "request_fields.h"

namespace {

const std::string& chosen_compiler(const nlohmann::json& request, const CompilerPaths& compilers)
{
    const auto name = request.find("compiler");
    if (name != request.end() && name->is_string())
        if (const auto found = compilers.find(name->get<std::string>()); found != compilers.end()) return found->second;
    std::string names;
    for (const auto& [known, path] : compilers) names += (names.empty() ? "" : ", ") + known;
    throw Refusal{400, "compiler must be one of " + names};
}

std::string checked_source(const nlohmann::json& request, const Limits& limits)
{
    std::string text = checked_text(request, "source", limits.max_source);
    const auto lines = std::count(text.begin(), text.end(), '\n') + (text.ends_with('\n') ? 0 : 1);
    if (lines > limits.max_source_lines)
        throw Refusal{413, "source over " + std::to_string(limits.max_source_lines) + " lines"};
    return text;
}

struct TracedCompile {
    CompilerOutput output;
    CompileTrace trace;
};

// One run of the compiler's trace variant: the listing on its standard
// output, the trace on its descriptor 3. The slot stays held while the
// output is taken apart and the reply built, so that the work of reading it
// and the memory it takes are shared as the runs are.
TracedCompile compile(const std::string& compiler, std::string_view source, const Limits& limits,
                      RequestBudget& budget, bool keep_trace)
{
    TraceReader reader(keep_trace ? limits.max_compile_trace : 0);
    budget.take_slot();
    const ChildRun run = run_child(compiler, source,
                                   {budget.run_watch(), limits.max_compile_listing,
                                    [&](std::string_view bytes) { reader.take(bytes); }});
    if (run.end == ChildEnd::timed_out) throw budget.run_timed_out();
    if (run.end == ChildEnd::abandoned) throw abandoned_request();
    budget.charge(run.cpu);
    if (run.output_cut) throw too_large("listing", limits.max_compile_listing);
    if (run.status < 0) throw Refusal{500, "the compiler was ended by a signal"};
    CompileTrace trace = reader.finish();
    if (!trace.complete) throw Refusal{500, "the compiler wrote no whole trace of its work"};
    return {read_compiler_output(run.output, run.status), std::move(trace)};
}

bool steps_asked(const nlohmann::json& request)
{
    const auto steps = request.find("steps");
    if (steps == request.end()) return false;
    if (!steps->is_boolean()) throw Refusal{400, "steps must be true or false"};
    return steps->get<bool>();
}

nlohmann::json optional_json(const auto& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json compile_reply(const nlohmann::json& request, const CompilerPaths& compilers, const Limits& limits,
                             RequestBudget& budget)
{
    if (!request.is_object()) throw Refusal{400, "the request must be a JSON object"};
    const std::string& compiler = chosen_compiler(request, compilers);
    const std::string source = checked_source(request, limits);
    const bool steps = steps_asked(request);

    const auto [whole, trace] = compile(compiler, source, limits, budget, steps);
    const ListingMap map = map_from_trace(source, whole, trace);

    nlohmann::json lines = nlohmann::json::array();
    for (const SourceLineCode& line : map.lines)
        lines.push_back({{"source_line", line.source_line}, {"first", line.first_listing_line}, {"count", line.count}});
    nlohmann::json line_reads = nlohmann::json::array();
    for (std::size_t k = 0; k < std::min(whole.lines.size(), trace.lines.size()); ++k)
        line_reads.push_back(trace.lines[k].read);
    nlohmann::json stopped_at = nullptr;
    std::optional<std::string> hint;
    if (map.stopped_at) {
        const StopPosition& at = *map.stopped_at;
        stopped_at = {{"offset", at.offset}, {"line", at.line}, {"column", at.column}, {"at_end", at.at_end}};
        hint = compile_hint(request["compiler"].get<std::string>(), source, whole, at);
    }
    nlohmann::json reply = {{"listing", whole.bytes},   {"status", whole.status},  {"error", optional_json(whole.error)},
                            {"stop", optional_json(whole.stop)}, {"map", lines}, {"line_reads", line_reads},
                            {"stopped_at", stopped_at}, {"hint", optional_json(hint)}, {"compiler_runs", 1}};
    if (steps) {
        reply["steps"] = trace.text_cut ? nlohmann::json(nullptr) : nlohmann::json(trace.text);
        reply["steps_cut"] = trace.text_cut;
    }
    return reply;
}
