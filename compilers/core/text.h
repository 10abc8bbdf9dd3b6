#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The compiler's only string type: at most 255 characters, held by value.
// Every append goes through one place that drops what would pass 255, so
// each truncation in the listing follows from it.
struct Text {
    static constexpr std::size_t capacity = 255;

    std::uint8_t length = 0;
    char chars[capacity];

    Text() = default;
    // Explicit: each Text is a 256-byte copy, made only where it is written.
    explicit Text(std::string_view initial) { append(initial); }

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
    // A view of a temporary would outlive it, so only a named text converts
    // silently; of a temporary, say view().
    operator std::string_view() const& { return view(); }
    operator std::string_view() const&& = delete;
    bool empty() const { return length == 0; }
};

// The pieces in one text, built in place: the result is a value, and no
// piece is copied twice.
template <typename... Pieces>
Text joined(const Pieces&... pieces)
{
    Text text;
    (text.append(std::string_view{pieces}), ...);
    return text;
}
