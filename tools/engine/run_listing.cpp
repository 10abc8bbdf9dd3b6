#include "run_listing.h"

#include "assembler.h"
#include "listing_lines.h"
#include "machine.h"
#include "reserved_names.h"
#include "segment_budget.h"

namespace {

RunResult failed(RunOutcome outcome, std::string message)
{
    RunResult result;
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
}

}  // namespace

RunResult run_listing(const ListingRun& run, const AssemblerWatch& watch)
{
    const std::vector<std::string_view> lines = split_lines(run.listing);
    // First, as a reader of the listing as it arrives refuses it.
    if (auto refusal = segment_refusal(lines)) return failed(RunOutcome::assembler_failure, std::move(*refusal));
    if (auto failure = compiler_failure(run.listing)) return failed(RunOutcome::compile_error, std::move(*failure));
    if (const std::size_t foreign = first_foreign_line(lines)) {
        // The compilers keep the first 255 characters of an instruction text.
        const bool cut = lines[foreign - 1].size() == 1 + 255 && lines[foreign - 1].starts_with('\t');
        return failed(RunOutcome::assembler_failure,
                      "listing line " + std::to_string(foreign) +
                          (cut ? " is an instruction cut short at 255 characters" : " is not a line the compilers write"));
    }
    const std::set<std::string> variables = variables_of(lines);
    for (const std::string& name : variables)
        if (is_reserved_name(name))
            return failed(RunOutcome::reserved_name,
                          "variable " + name + " has the name of an assembler register or keyword");
    auto assembly = assemble(lines, variables, watch);
    if (auto* message = std::get_if<std::string>(&assembly))
        return failed(RunOutcome::assembler_failure, std::move(*message));
    return run_machine(std::get<Assembly>(assembly), run);
}
