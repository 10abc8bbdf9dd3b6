#pragma once

#include <optional>
#include <string>

#include "compiler_output.h"
#include "diagnostic.h"

// One source file through one of the compilers, run as a process: no
// shell, the source on its standard input, under the playground's limits.

struct Compiled {
    std::string source;
    CompilerOutput output;
    std::optional<Diagnostic> diagnostic;   // the compile failed: where and why
};

// Throws a Failure when the file cannot be read or the compiler cannot be
// run to its end.
Compiled compile_file(const std::string& file, const std::string& compiler);

// Where a program onepass starts lies: in the build tree the build's own,
// installed the one beside onepass in its bin folder.
std::string program_path(const std::string& name);
