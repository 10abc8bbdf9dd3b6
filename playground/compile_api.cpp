/*
 * Answers a compile request with the listing, a map from source lines to listing lines and, when
 * the compile stopped, the place and perhaps a hint. The request is checked first, then the whole
 * source is compiled, and map_listing compiles prefixes of it through the same compile function.
 * Every run therefore takes its own slot from the one shared budget and is charged to it. Failures
 * at any step leave as exceptions, so no partial reply is built.
 */
#include "compile_api.h"

#include <algorithm>

#include "child_run.h"
#include "compile_hint.h"
#include "listing_map.h"
#include "refusal.h"
#include "request_fields.h"
#include "side_by_side.h"

namespace {

// A missing, non-string or unknown name ends in the same 400. The result refers into compilers,
// which must outlive its use.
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
    // A last line without a line end counts too: "a\nb" and "a\nb\n" are both 2 lines, and an
    // empty text is 1.
    const auto lines = std::count(text.begin(), text.end(), '\n') + (text.ends_with('\n') ? 0 : 1);
    if (lines > limits.max_source_lines)
        throw Refusal{413, "source over " + std::to_string(limits.max_source_lines) + " lines"};
    return text;
}

// The slot is held while the output is taken apart too, so that the work
// of reading listings is shared as fairly as the runs.
CompilerOutput compile(const std::string& compiler, std::string_view source, const Limits& limits,
                       RequestBudget& budget)
{
    const ChildSlots::Held slot = budget.take_slot();
    const ChildRun run = run_child(compiler, source, {budget.run_watch(), limits.max_listing, !slot.newcomer()});
    // A timed-out or abandoned run throws before the charge; a cut or signalled one is charged
    // first. A run both cut and signalled is reported as too large.
    if (run.end == ChildEnd::timed_out) throw budget.run_timed_out();
    if (run.end == ChildEnd::abandoned) throw abandoned_request();
    budget.charge(run.cpu);
    if (run.output_cut) throw too_large("listing", limits.max_listing);
    if (run.status < 0) throw Refusal{500, "the compiler was ended by a signal"};
    return read_compiler_output(run.output, run.status);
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

    const CompilerOutput whole = compile(compiler, source, limits, budget);
    // The slot of the whole compile was given back when compile returned, so the prefix runs do
    // not wait on one this request still holds.
    const ListingMap map = map_listing(
        source, whole, [&](std::string_view prefix) { return compile(compiler, prefix, limits, budget); },
        [&](std::size_t count, const std::function<void(std::size_t)>& job) {
            run_side_by_side(static_cast<std::size_t>(limits.max_children), count, job);
        });

    nlohmann::json lines = nlohmann::json::array();
    for (const SourceLineCode& line : map.lines)
        lines.push_back({{"source_line", line.source_line}, {"first", line.first_listing_line}, {"count", line.count}});
    nlohmann::json stopped_at = nullptr;
    std::optional<std::string> hint;
    if (map.stopped_at) {
        const StopPosition& at = *map.stopped_at;
        stopped_at = {{"offset", at.offset}, {"line", at.line}, {"column", at.column}, {"at_end", at.at_end}};
        // operator[] on a const object needs the key to exist; chosen_compiler has already refused
        // requests without a string there.
        hint = compile_hint(request["compiler"].get<std::string>(), source, whole, at);
    }
    // The map counts only its own runs, so 1 is added for the compile of the whole source.
    return {{"listing", whole.bytes},   {"status", whole.status},  {"error", optional_json(whole.error)},
            {"stop", optional_json(whole.stop)}, {"map", lines}, {"stopped_at", stopped_at},
            {"hint", optional_json(hint)},    {"compiler_runs", map.compiler_runs + 1}};
}
