#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "run_listing.h"

// Why the engine takes a listing no further, found before anything is
// assembled: more than one segment could hold, the compiler's own failure,
// or a line no compiler writes.
struct ListingRefusal {
    RunOutcome outcome;
    std::string message;
};

// The lines are the listing's own, as split_lines gives them.
std::optional<ListingRefusal> refusal_of(std::string_view listing, const std::vector<std::string_view>& lines);
