#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_run.h"
#include "c_escaped.h"
#include "verdict.h"

// A failing case, its example shrunk: the smallest source found that fails
// for the same cause, and both runs on it.
struct CaseFailure {
    std::string name;
    std::size_t original_size = 0;
    std::string source;
    RunFailure failure;
    BoundedRun ours, theirs;
    std::string cause;                 // as cause_of gives it
    std::string unshrunk_difference;   // the first differing lines before shrinking, once shrunk
    int original_depth = 0, depth = 0; // of a depth row, shrunk by levels
    std::string stream_setting;        // of a stream row
};

// The failure for the reader: the source, the first differing byte with
// both sides from there, and the lines around it; `others` counts the other
// cases that fail for the same cause, and `some_names` names a few.
std::string failure_report(const CaseFailure& failure, std::size_t others, const std::vector<std::string>& some_names);

// The first differing lines of both runs, for showing beside those of the
// shrunk source.
std::string differing_lines_text(const CaseFailure& failure);
