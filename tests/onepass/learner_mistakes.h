#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A learner's mistakes, each with the diagnostic `onepass check` must print
// for it; the browser test also holds the page's compile replies to the
// server's on their sources.

struct Mistake {
    const char* compiler;
    std::string source;
    std::string diagnostic;  // what follows "FILE:"
};

std::vector<Mistake> learner_mistakes();

// The caret line under a source line, at a column counted from 0.
std::string caret_at(std::size_t display_column);
