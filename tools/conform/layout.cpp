/*
 * Rewrites a listing line by line into one fixed layout, so that differences in blanks and line
 * ends vanish. in_our_layout cuts out each line and strips its indentation; laid_out then tells
 * comments, labels and instructions apart by their first or last character.
 */
#include "layout.h"

namespace {

constexpr std::string_view blanks = " \t";
constexpr std::size_t instruction_column = 6;

// A comment keeps its blanks to its end: ours ends in one when the program
// has an empty name.
std::string laid_out(std::string_view line)
{
    if (line.starts_with(';')) return "\t" + std::string{line};
    line = line.substr(0, line.find_last_not_of(blanks) + 1);
    if (line.ends_with(':')) return std::string{line};
    const std::size_t name_end = line.find_first_of(blanks);
    if (name_end == std::string_view::npos) return "\t" + std::string{line};
    std::string text = "\t" + std::string{line.substr(0, name_end)};
    // The tab counts as one character: "mov" is padded from 4 to 7, while a name of six letters or
    // more gets a single blank.
    text.resize(std::max(text.size() + 1, 1 + instruction_column), ' ');
    return text + std::string{line.substr(line.find_first_not_of(blanks, name_end))};
}

}  // namespace

std::string in_our_layout(std::string_view listing)
{
    std::string result;
    while (!listing.empty()) {
        const std::size_t end = std::min(listing.find('\n'), listing.size());
        std::string_view line = listing.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // A last line without a newline has end equal to the size, and remove_prefix must not go
        // past it.
        listing.remove_prefix(std::min(end + 1, listing.size()));
        const std::size_t start = line.find_first_not_of(blanks);
        if (start != std::string_view::npos) result += laid_out(line.substr(start)) + "\r\n";
    }
    return result;
}
