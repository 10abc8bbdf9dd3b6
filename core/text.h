#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

// The compiler's only string type: at most 255 characters, held by value.
// Every append goes through one place that drops what would pass 255, so
// each truncation in the listing follows from it.
struct Text {
    static constexpr std::size_t capacity = 255;

    std::uint8_t length = 0;
    char chars[capacity];

    Text() = default;
    Text(std::string_view initial) { append(initial); }

    void append(std::string_view more)
    {
        const std::size_t kept = std::min(more.size(), capacity - length);
        std::copy_n(more.data(), kept, chars + length);
        length = static_cast<std::uint8_t>(length + kept);
    }

    void append(char c)
    {
        if (length < capacity) chars[length++] = c;
    }

    std::string_view view() const { return {chars, length}; }
    operator std::string_view() const { return view(); }
    bool empty() const { return length == 0; }
};

// Appends to the temporary on the left and hands that same temporary on, so
// a chain of joins copies no text; use the result within the expression, or
// copy it.
inline Text&& operator+(Text&& left, std::string_view right)
{
    left.append(right);
    return std::move(left);
}
