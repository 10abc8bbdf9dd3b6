#include "run_listing.h"

#include <iterator>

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

// nasm's list file places each instruction line at its offset; its bytes
// run to the next one's, or to the end of the code. They are read from the
// image: the list file shows an address operand before the origin is added.
std::vector<ListedInstruction> listed_instructions(const Assembly& assembly)
{
    std::vector<ListedInstruction> code;
    for (auto at = assembly.line_at.begin(); at != assembly.line_at.end(); ++at) {
        const auto next = std::next(at);
        const std::uint16_t end = next == assembly.line_at.end() ? assembly.code_end : next->first;
        code.push_back({at->second, at->first, assembly.image.substr(at->first - code_start, end - at->first)});
    }
    return code;
}

}  // namespace

RunResult run_listing(const ListingRun& run, const AssemblerWatch& watch)
{
    const std::vector<std::string_view> lines = split_lines(run.listing);
    const std::set<std::string> variables = variables_of(lines);
    if (auto refusal = refusal_of(run.listing, lines))
        return failed(refusal->outcome, std::move(refusal->message));
    auto assembly = assemble(lines, variables, watch);
    const Assembly* assembled = std::get_if<Assembly>(&assembly);
    RunResult result = assembled ? run_machine(*assembled, run)
                                 : failed(RunOutcome::assembler_failure, std::move(std::get<std::string>(assembly)));
    if (assembled) {
        result.addresses = assembled->variable_at;
        result.code = listed_instructions(*assembled);
    }
    result.notes = name_notes(variables);
    return result;
}
