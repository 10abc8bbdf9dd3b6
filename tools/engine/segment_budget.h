#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What one 64K segment can hold, checked line by line as a listing arrives,
// so that a listing that cannot fit is refused before it is read whole and
// before anything is assembled. Every instruction takes at least one byte,
// a label line or the comment line none; the compilers write at most 65536
// different labels and no line longer than 256 characters.
class SegmentBudget {
public:
    // Takes the listing's next line, without its line end: the refusal once
    // the listing cannot fit, or holds a line longer than the compilers write.
    std::optional<std::string> take(std::string_view line);

private:
    std::size_t lines_ = 0;
    std::size_t instructions_ = 0;
};

inline constexpr std::size_t longest_listing_line = 256;

// The same for a whole listing, split into its lines.
std::optional<std::string> segment_refusal(const std::vector<std::string_view>& lines);
