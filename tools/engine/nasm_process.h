#pragma once

#include <filesystem>
#include <string>

#include "assembler_watch.h"

struct NasmRun {
    int status = 0;         // nasm's exit status
    std::string messages;   // what it wrote on standard output and standard error
};

// Runs nasm, found on PATH, with a fixed argument vector and no shell, in a
// process group of its own: it assembles dir/program.asm into the flat image
// dir/program.bin and writes its listing file dir/program.lst. Throws
// std::runtime_error when nasm cannot be started, is ended by a signal, or
// is stopped by the watch; nasm's group is gone by then.
NasmRun run_nasm(const std::filesystem::path& dir, const AssemblerWatch& watch);
