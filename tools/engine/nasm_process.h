#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "child_wait.h"

struct NasmRun {
    int status = 0;         // nasm's exit status
    std::string messages;   // what it wrote on standard output and standard error
};

// Runs nasm, found on PATH, with a fixed argument vector and no shell: it
// assembles dir/program.asm into the flat image dir/program.bin and writes
// its listing file dir/program.lst. Nothing when nasm cannot be started;
// throws ChildStopped when the watch ends it.
std::optional<NasmRun> run_nasm(const std::filesystem::path& dir, const ChildWatch& watch);
