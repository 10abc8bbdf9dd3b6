#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bounded_run.h"
#include "verdict.h"

// The first line where two outputs differ, from each side, each with its
// line end; empty for a side that has ended there.
struct DifferingLines {
    std::size_t line = 0;   // counted from 1
    std::string ours, theirs;
};

DifferingLines first_differing_lines(std::string_view ours, std::string_view theirs);

// A listing line with what depends on the source alone as placeholders: a
// variable in brackets as "[name]", the program's name in the comment line
// as "name", every number as "#".
std::string with_placeholders(std::string_view line);

// What a failure comes from, alike for every case that fails for one
// reason: its kind (and signal), both exit statuses, and the first
// differing line on each side with placeholders (an error report where the
// other side goes on by its message alone); for a differing error or stop,
// both texts with placeholders. By meaning, the learner's listing is read
// in our layout first.
std::string cause_of(const RunFailure& failure, const BoundedRun& ours, const BoundedRun& theirs, bool by_meaning);
