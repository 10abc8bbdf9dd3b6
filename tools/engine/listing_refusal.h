#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "run_listing.h"

// Why the engine takes a listing no further, found before anything is
// assembled: more than one segment could hold, the compiler's own failure,
// a line no compiler writes, or a variable with the name of a register or
// an operand keyword.
struct ListingRefusal {
    RunOutcome outcome;
    std::string message;
};

// The lines and variables are the listing's own, as split_lines and
// variables_of give them.
std::optional<ListingRefusal> refusal_of(std::string_view listing, const std::vector<std::string_view>& lines,
                                         const std::set<std::string>& variables);
