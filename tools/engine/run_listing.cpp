#include "run_listing.h"

#include "assembler.h"
#include "listing_lines.h"
#include "listing_refusal.h"
#include "machine.h"
#include "reserved_names.h"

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
    const std::set<std::string> variables = variables_of(lines);
    if (auto refusal = refusal_of(run.listing, lines))
        return failed(refusal->outcome, std::move(refusal->message));
    auto assembly = assemble(lines, variables, watch);
    RunResult result = std::get_if<std::string>(&assembly)
                           ? failed(RunOutcome::assembler_failure, std::move(std::get<std::string>(assembly)))
                           : run_machine(std::get<Assembly>(assembly), run);
    result.notes = name_notes(variables);
    return result;
}
