#include "compile_api.h"

#include "child_run.h"
#include "compile_request.h"
#include "refusal.h"

namespace {

struct TracedCompile {
    CompilerOutput output;
    CompileTrace trace;
};

// One run of the compiler's trace variant: the listing on its standard
// output, the trace on its descriptor 3. The slot is held while the output
// is taken apart too, so that the work of reading it is shared as fairly as
// the runs.
TracedCompile compile(const std::string& compiler, std::string_view source, const Limits& limits,
                      RequestBudget& budget, bool keep_trace)
{
    TraceReader reader(keep_trace ? limits.max_compile_trace : 0);
    const ChildSlots::Held slot = budget.take_slot();
    const ChildRun run = run_child(compiler, source,
                                   {budget.run_watch(), limits.max_compile_listing,
                                    [&](std::string_view bytes) { reader.take(bytes); }});
    if (run.end == ChildEnd::timed_out) throw budget.run_timed_out();
    if (run.end == ChildEnd::abandoned) throw abandoned_request();
    budget.charge(run.cpu);
    CompileTrace trace = reader.finish();
    if (auto refusal = traced_run_refusal(run.output_cut, run.status, trace.complete, limits)) throw *refusal;
    return {read_compiler_output(run.output, run.status), std::move(trace)};
}

}  // namespace

nlohmann::json compile_reply(const nlohmann::json& request, const CompilerPaths& compilers, const Limits& limits,
                             RequestBudget& budget)
{
    std::vector<std::string> names;
    for (const auto& [name, path] : compilers) names.push_back(name);
    auto read = read_compile_request(request, names, limits);
    if (const Refusal* refusal = std::get_if<Refusal>(&read)) throw *refusal;
    const CompileRequest& checked = std::get<CompileRequest>(read);

    const auto [whole, trace] = compile(compilers.at(checked.compiler), checked.source, limits, budget, checked.steps);
    return compile_reply_from_run(checked, whole, trace);
}
