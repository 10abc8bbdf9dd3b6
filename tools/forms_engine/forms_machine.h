#pragma once

#include "listing_machine.h"

// The page's machine: the assembler and the 8086 of the compilers' lines,
// with neither nasm nor unicorn.
class FormsMachine : public ListingMachine {
public:
    std::variant<Assembly, std::string> assemble(const std::vector<std::string_view>& lines,
                                                 const std::set<std::string>& variables) override;
    RunResult run(const Assembly& assembly, const ListingRun& run) override;
};
