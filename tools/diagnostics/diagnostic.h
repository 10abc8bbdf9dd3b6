#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compiler_output.h"
#include "listing_map.h"

// A compile that failed, told as the C and C++ toolchains tell theirs, so
// that editors' error lists can read it: FILE:LINE:COLUMN: error: MESSAGE,
// the source line with a caret, and a hint where one is known.

struct Diagnostic {
    std::string file;
    int line = 1;       // 1-based
    int column = 1;     // 1-based, in bytes
    std::string message;
    std::optional<std::string> hint;
    std::string source_line;  // the line the column is in, without its line end
};

// The diagnostic of a compile that ended in an error or a run-time stop, at
// the place it stopped; the message is the compiler's, without its framing.
Diagnostic diagnose(std::string_view file, std::string_view compiler, std::string_view source,
                    const CompilerOutput& whole, const StopPosition& stop);

// The text form, in GCC's layout and, when asked, its colours.
std::string diagnostic_text(const Diagnostic& diagnostic, bool colour);

// One JSON object on one line: kind, file, line, column, message, hint.
std::string diagnostic_json(const Diagnostic& diagnostic);
