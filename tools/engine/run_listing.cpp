/*
 * Joins nasm and unicorn to the shared pipeline, which calls back the assemble and run defined
 * here.
 */
#include "run_listing.h"

#include "machine.h"
#include "nasm_unicorn_machine.h"

std::variant<Assembly, std::string> NasmUnicornMachine::assemble(const std::vector<std::string_view>& lines,
                                                                 const std::set<std::string>& variables)
{
    // Without the leading :: the name would find this member, which takes no watch.
    return ::assemble(lines, variables, watch_);
}

RunResult NasmUnicornMachine::run(const Assembly& assembly, const ListingRun& run)
{
    return run_machine(assembly, run);
}

RunResult run_listing(const ListingRun& run, const AssemblerWatch& watch)
{
    NasmUnicornMachine machine{watch};
    return run_listing_on(machine, run);
}
