#pragma once

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assembler.h"

// Many listings assembled by one run of nasm, each in a section of its own
// at 100h with its labels and variables local to it, and taken apart again
// into what the engine's assembler would have made of each alone. One run
// costs about what a single listing's does.
struct BatchListing {
    std::vector<std::string_view> lines;   // as split_lines gives them, every one a compiler's line
    std::set<std::string> variables;
};

// nasm's first message when it refuses the batch.
std::variant<std::vector<Assembly>, std::string> assemble_batch(const std::vector<BatchListing>& listings);
