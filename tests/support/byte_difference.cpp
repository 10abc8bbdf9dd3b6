/*
 * Builds a failure message that gives both lengths, the first differing offset and an escaped
 * excerpt of each string.
 */
#include "byte_difference.h"

#include <algorithm>

std::string describe_difference(std::string_view expected, std::string_view actual)
{
    // When one string is a prefix of the other, the offset is the shorter length: "abc" against
    // "abcd" differs at byte 3.
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const auto offset = static_cast<std::size_t>(mismatch.first - expected.begin());
    const std::size_t from = offset < 40 ? 0 : offset - 40;
    return std::to_string(expected.size()) + " bytes expected, " + std::to_string(actual.size()) +
           " written; first difference at byte " + std::to_string(offset) + "\n  expected: ..." +
           c_escaped(expected.substr(std::min(from, expected.size()), 120)) + "\n  actual:   ..." +
           c_escaped(actual.substr(std::min(from, actual.size()), 120));
}
