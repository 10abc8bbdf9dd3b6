/*
 * Counts a listing's lines and instructions as they arrive and words the refusal at the first
 * limit passed; one SegmentBudget must see one listing from its first line.
 */
#include "segment_budget.h"

#include "assembler.h"

namespace {

constexpr std::string_view comment_start = "\t; PROGRAM ";

// Room for every instruction that fits, every label, the comment line and
// the two lines of an error report.
constexpr std::size_t most_lines = 131072;
// 131072 less 65539 leaves 65533, the largest segment_room that compiles.
static_assert(segment_room + 65536 + 1 + 2 <= most_lines);

}  // namespace

std::optional<std::string> SegmentBudget::take(std::string_view line)
{
    ++lines_;
    if (line.size() > longest_listing_line)
        return "listing line " + std::to_string(lines_) + " is not a line the compilers write";
    // The increment comes last, so labels and the comment line are not counted; exactly
    // segment_room instructions still pass.
    if (line.starts_with('\t') && !line.starts_with(comment_start) && ++instructions_ > segment_room)
        return "the program does not fit in one 64K segment: more than " + std::to_string(segment_room) +
               " instructions by listing line " + std::to_string(lines_);
    if (lines_ > most_lines)
        return "the program does not fit in one 64K segment: more than " + std::to_string(most_lines) + " lines";
    return std::nullopt;
}

std::optional<std::string> segment_refusal(const std::vector<std::string_view>& lines)
{
    SegmentBudget budget;
    for (const std::string_view line : lines)
        if (auto refusal = budget.take(line)) return refusal;
    return std::nullopt;
}
