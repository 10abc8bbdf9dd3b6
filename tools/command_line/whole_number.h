#pragma once

#include <charconv>
#include <string_view>
#include <system_error>

// The whole text as a number of the value's type, in decimal; false, and
// the value unspecified, for anything else (a sign the type cannot take,
// blanks, a value out of its range, nothing at all).
template <typename Number>
bool parse_whole(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}
