/*
 * Connects the assembler and the interpreter to the ListingMachine interface; both overrides hand
 * their arguments straight on and keep no state between calls.
 */
#include "forms_machine.h"

#include "forms_assembler.h"
#include "forms_interpreter.h"

std::variant<Assembly, std::string> FormsMachine::assemble(const std::vector<std::string_view>& lines,
                                                           const std::set<std::string>& variables)
{
    return assemble_forms(lines, variables);
}

RunResult FormsMachine::run(const Assembly& assembly, const ListingRun& run)
{
    return run_forms(assembly, run);
}
