/*
 * Checks a compile request before a compiler runs, and turns a finished run into the JSON reply.
 * Control passes through three steps: read_compile_request yields the checked request,
 * traced_run_refusal judges how the run ended, and compile_reply_from_run builds the reply once
 * neither has refused. Refusals are returned as values, so the caller decides whether to throw or
 * print them. The functions share no state and work on their arguments alone.
 */
#include "compile_request.h"

#include <algorithm>

#include "compile_hint.h"

namespace {

Refusal unknown_compiler(const std::vector<std::string>& compilers)
{
    std::string names;
    // The separator goes before each name but the first, so the names a and b give "a, b".
    for (const std::string& known : compilers) names += (names.empty() ? "" : ", ") + known;
    return Refusal{400, "compiler must be one of " + names};
}

std::optional<Refusal> source_refusal(const std::string& text, const Limits& limits)
{
    // A last line without a newline still counts: "a\nb" and "a\nb\n" are both two lines, and an
    // empty source is one.
    const auto lines = std::count(text.begin(), text.end(), '\n') + (text.ends_with('\n') ? 0 : 1);
    if (lines > limits.max_source_lines)
        return Refusal{413, "source over " + std::to_string(limits.max_source_lines) + " lines"};
    return std::nullopt;
}

// An absent value becomes null, so its key stays in the reply and the page can rely on finding it.
nlohmann::json optional_json(const auto& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

std::variant<std::string, Refusal> text_field(const nlohmann::json& request, const std::string& field,
                                              std::size_t max_bytes)
{
    const auto value = request.find(field);
    // The type is tested first because get_ref throws on a value that is not a string. Text of
    // exactly max_bytes is accepted.
    if (value == request.end() || !value->is_string()) return Refusal{400, field + " must be a string"};
    const auto& text = value->get_ref<const std::string&>();
    if (text.size() > max_bytes) return too_large(field, max_bytes);
    return text;
}

std::variant<CompileRequest, Refusal> read_compile_request(const nlohmann::json& request,
                                                           const std::vector<std::string>& compilers,
                                                           const Limits& limits)
{
    if (!request.is_object()) return Refusal{400, "the request must be a JSON object"};
    CompileRequest read;
    const auto name = request.find("compiler");
    // The tests must keep this order: the iterator may be read only once it is known not to be the
    // end, and get_ref needs a string.
    if (name == request.end() || !name->is_string() ||
        std::find(compilers.begin(), compilers.end(), name->get_ref<const std::string&>()) == compilers.end())
        return unknown_compiler(compilers);
    read.compiler = name->get<std::string>();

    auto source = text_field(request, "source", limits.max_source);
    if (const Refusal* refusal = std::get_if<Refusal>(&source)) return *refusal;
    read.source = std::get<std::string>(std::move(source));
    // Lines are counted only after the size in bytes has passed, which bounds the scan.
    if (auto refusal = source_refusal(read.source, limits)) return *refusal;

    if (const auto steps = request.find("steps"); steps != request.end()) {
        // A missing field leaves steps false, but a null or a 1 is refused and not converted.
        if (!steps->is_boolean()) return Refusal{400, "steps must be true or false"};
        read.steps = steps->get<bool>();
    }
    return read;
}

std::optional<Refusal> traced_run_refusal(bool listing_cut, int status, bool trace_complete, const Limits& limits)
{
    // The first match gives the reason: a cut listing with a status below 0 is reported as too
    // large, not as a signal.
    if (listing_cut) return too_large("listing", limits.max_compile_listing);
    if (status < 0) return Refusal{500, "the compiler was ended by a signal"};
    if (!trace_complete) return Refusal{500, "the compiler wrote no whole trace of its work"};
    return std::nullopt;
}

nlohmann::json compile_reply_from_run(const CompileRequest& request, const CompilerOutput& whole,
                                      const CompileTrace& trace)
{
    const ListingMap map = map_from_trace(request.source, whole, trace);

    // Built in place, and moved into the reply: a long source has ten
    // thousand lines and a hundred thousand listing lines.
    nlohmann::json lines = nlohmann::json::array();
    lines.get_ref<nlohmann::json::array_t&>().reserve(map.lines.size());
    for (const SourceLineCode& line : map.lines) {
        nlohmann::json& entry = lines.emplace_back(nlohmann::json::object());
        entry["source_line"] = line.source_line;
        entry["first"] = line.first_listing_line;
        entry["count"] = line.count;
    }
    // The two counts may differ, so the shorter one bounds the index: 10 listing lines and 8
    // traced ones give 8 entries.
    const std::size_t listed = std::min(whole.lines.size(), trace.lines.size());
    nlohmann::json line_reads = nlohmann::json::array();
    line_reads.get_ref<nlohmann::json::array_t&>().reserve(listed);
    for (std::size_t k = 0; k < listed; ++k) line_reads.emplace_back(trace.lines[k].read);
    nlohmann::json stopped_at = nullptr;
    std::optional<std::string> hint;
    if (map.stopped_at) {
        const StopPosition& at = *map.stopped_at;
        stopped_at = {{"offset", at.offset}, {"line", at.line}, {"column", at.column}, {"at_end", at.at_end}};
        hint = compile_hint(request.compiler, request.source, whole, at);
    }
    nlohmann::json reply = {{"listing", whole.bytes},   {"status", whole.status},  {"error", optional_json(whole.error)},
                            {"stop", optional_json(whole.stop)}, {"map", std::move(lines)}, {"line_reads", std::move(line_reads)},
                            {"stopped_at", stopped_at}, {"hint", optional_json(hint)}, {"compiler_runs", 1}};
    if (request.steps) {
        // The trace goes out whole or as null, never as a part; steps_cut tells the page which.
        reply["steps"] = trace.text_cut ? nlohmann::json(nullptr) : nlohmann::json(trace.text);
        reply["steps_cut"] = trace.text_cut;
    }
    return reply;
}
