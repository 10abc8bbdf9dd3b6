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
    std::optional<std::string> unread_note; // it ended well before text it did not read
};

// Throws a Failure when the file cannot be read or the compiler cannot be
// run to its end.
Compiled compile_file(const std::string& file, const std::string& compiler);

// Where a compiler lies: in the build tree the build's own, installed the
// one beside onepass in its bin folder.
std::string compiler_path(const std::string& compiler);
// Where its trace variant lies: in the build tree the build's own,
// installed the one in libexec.
std::string trace_variant_path(const std::string& compiler);

// The trace variant's run on the source: its listing and the trace it
// wrote on descriptor 3; throws a Failure as compile_file does.
struct TracedRun {
    std::string listing;
    std::string trace;
};
TracedRun run_trace_variant(const std::string& compiler, std::string_view source);

// The source file's bytes; throws a Failure when it cannot be read.
std::string read_source(const std::string& file);
