#pragma once

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assembler.h"
#include "run_listing.h"

// What assembles a checked listing and runs it: nasm and unicorn for
// asmrun and the server, which take any line nasm takes, or the page's own
// assembler and 8086 for exactly the lines the compilers write.
class ListingMachine {
public:
    virtual ~ListingMachine() = default;
    // The lines as split_lines gives them, every one a compiler's line; the
    // variables as variables_of gives them. The assembler's message when it
    // refuses them.
    virtual std::variant<Assembly, std::string> assemble(const std::vector<std::string_view>& lines,
                                                         const std::set<std::string>& variables) = 0;
    // The outcome is finished, division_fault or step_limit.
    virtual RunResult run(const Assembly& assembly, const ListingRun& run) = 0;
};

// Reads the listing, refuses what the engine refuses, and assembles and runs
// the rest on the machine: the whole of run_listing but the machine.
RunResult run_listing_on(ListingMachine& machine, const ListingRun& run);
