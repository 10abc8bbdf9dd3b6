#include "listing_refusal.h"

#include "listing_lines.h"
#include "segment_budget.h"

std::optional<ListingRefusal> refusal_of(std::string_view listing, const std::vector<std::string_view>& lines)
{
    // First, as a reader of the listing as it arrives refuses it.
    if (auto refusal = segment_refusal(lines)) return ListingRefusal{RunOutcome::assembler_failure, std::move(*refusal)};
    if (auto failure = compiler_failure(listing)) return ListingRefusal{RunOutcome::compile_error, std::move(*failure)};
    if (const std::size_t foreign = first_foreign_line(lines)) {
        // The compilers keep the first 255 characters of an instruction text.
        const bool cut = lines[foreign - 1].size() == 1 + 255 && lines[foreign - 1].starts_with('\t');
        return ListingRefusal{RunOutcome::assembler_failure,
                              "listing line " + std::to_string(foreign) +
                                  (cut ? " is an instruction cut short at 255 characters"
                                       : " is not a line the compilers write")};
    }
    return std::nullopt;
}
