#pragma once

#include "assembler_watch.h"
#include "listing_machine.h"

// nasm in a private directory under the watch, and unicorn: the machine
// that a listing a person wrote runs on, as any line nasm takes may be in it.
class NasmUnicornMachine : public ListingMachine {
public:
    explicit NasmUnicornMachine(AssemblerWatch watch = {}) : watch_{std::move(watch)} {}
    std::variant<Assembly, std::string> assemble(const std::vector<std::string_view>& lines,
                                                 const std::set<std::string>& variables) override;
    RunResult run(const Assembly& assembly, const ListingRun& run) override;

private:
    AssemblerWatch watch_;
};
