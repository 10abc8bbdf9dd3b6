#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A compiler's output taken apart: its complete listing lines, then either
// nothing, an error report or a run-time stop message.

struct CompilerOutput {
    std::string bytes;                     // exactly as written
    int status = 0;
    std::vector<std::string> lines;        // listing lines without their CR LF
    std::optional<std::string> error;      // the message of the error line
    std::optional<int> stop;               // the run-time stop number
};

CompilerOutput read_compiler_output(std::string bytes, int status);
