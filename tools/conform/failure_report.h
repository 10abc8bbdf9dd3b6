#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_run.h"
#include "escaped_bytes.h"
#include "verdict.h"

// A failing case once shrunk: the smallest source that fails the same way,
// and both runs on it.
struct CaseFailure {
    std::string name;
    std::size_t original_size = 0;
    std::string source;
    RunFailure failure;
    BoundedRun ours, theirs;
};

// The failure for the reader: the source, the first differing byte with
// both sides from there, and the lines around it; `same` names the other
// cases that shrank to the same source and failure.
std::string failure_report(const CaseFailure& failure, const std::vector<std::string>& same);
