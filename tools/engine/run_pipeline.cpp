/*
 * Takes a listing through its stages on whichever machine it is given: split, checked for refusal,
 * assembled, run, then completed with addresses, code and notes.
 */
#include <iterator>

#include "listing_lines.h"
#include "listing_machine.h"
#include "listing_refusal.h"
#include "reserved_names.h"

namespace {

RunResult failed(RunOutcome outcome, std::string message)
{
    RunResult result;
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
}

// Each instruction line's bytes run to the next one's offset, or to the
// end of the code.
std::vector<ListedInstruction> listed_instructions(const Assembly& assembly)
{
    std::vector<ListedInstruction> code;
    for (auto at = assembly.line_at.begin(); at != assembly.line_at.end(); ++at) {
        const auto next = std::next(at);
        // Relies on line_at being ordered by offset. With lines at code_start and code_start + 3
        // and code_end at code_start + 5, the entries get 3 and 2 bytes.
        const std::uint16_t end = next == assembly.line_at.end() ? assembly.code_end : next->first;
        code.push_back({at->second, at->first, assembly.image.substr(at->first - code_start, end - at->first)});
    }
    return code;
}

}  // namespace

RunResult run_listing_on(ListingMachine& machine, const ListingRun& run)
{
    const std::vector<std::string_view> lines = split_lines(run.listing);
    const std::set<std::string> variables = variables_of(lines);
    if (auto refusal = refusal_of(run.listing, lines))
        return failed(refusal->outcome, std::move(refusal->message));
    auto assembly = machine.assemble(lines, variables);
    // Null when the variant holds the failure text, which makes the std::get below valid.
    const Assembly* assembled = std::get_if<Assembly>(&assembly);
    RunResult result = assembled ? machine.run(*assembled, run)
                                 : failed(RunOutcome::assembler_failure, std::move(std::get<std::string>(assembly)));
    // Filled in after the run, as machine.run returns a whole new result; a faulted or
    // step-limited run gets them too.
    if (assembled) {
        result.addresses = assembled->variable_at;
        result.code = listed_instructions(*assembled);
    }
    result.notes = name_notes(variables);
    return result;
}
