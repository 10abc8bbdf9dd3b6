/*
 * Checks a chunked body one byte at a time, telling the caller whether to pass each byte on, hold
 * it back, finish or refuse. All progress lives in the state, the digit count and the bytes left,
 * so the body may arrive in pieces of whatever size. One object follows one body: nothing leads
 * out of the ended state, and no state records a fault, so the caller must stop at the first one.
 */
#include "chunk_framing.h"

#include <string_view>

namespace {

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Takes a hex digit only. Digits sort below letters in ASCII, and setting bit 0x20 lowers a
// capital: 'B' becomes 'b', which gives 1 + 10 = 11.
std::uint64_t hex_value(char c)
{
    return static_cast<std::uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

bool is_token_char(char c)
{
    constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           punctuation.find(c) != std::string_view::npos;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Visible characters, blanks, tabs and bytes past ASCII.
bool is_text(char c)
{
    // Where plain char is signed, bytes past ASCII would be negative and fail the comparison with
    // 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return is_blank(c) || (byte > 0x20 && byte != 0x7f);
}

// Sixteen digits of four bits fill the 64-bit count exactly, so the shift cannot lose a high bit.
// Leading zeros count too.
constexpr int most_size_digits = 16;

}  // namespace

// After a size, a name or a value and the blanks after it: the next
// extension, or the line's end.
ChunkFraming::Byte ChunkFraming::after_size_line_part(char c)
{
    if (c == ';') state_ = State::extension_start;
    else if (c == '\r') state_ = State::size_line_end;
    else return Byte::fault;
    return Byte::body;
}

// Blanks may stand before an extension, not before the line's end.
ChunkFraming::Byte ChunkFraming::blanks_before_extension(char c)
{
    if (is_blank(c)) return Byte::body;
    if (c != ';') return Byte::fault;
    state_ = State::extension_start;
    return Byte::body;
}

ChunkFraming::Byte ChunkFraming::take(char c)
{
    switch (state_) {
    case State::size_start:
        // At least one digit is needed; the first is left to the next case, which counts and adds
        // it.
        if (!is_hex_digit(c)) return Byte::fault;
        state_ = State::size;
        [[fallthrough]];
    case State::size:
        if (is_hex_digit(c)) {
            if (++digits_ > most_size_digits) return Byte::fault;
            // For "1a" the count goes from 1 to 1 * 16 + 10 = 26.
            left_ = left_ << 4 | hex_value(c);
            return Byte::body;
        }
        if (is_blank(c)) {
            state_ = State::blanks_after_size;
            return Byte::body;
        }
        return after_size_line_part(c);
    case State::blanks_after_size:
        return blanks_before_extension(c);
    case State::extension_start:
        if (is_blank(c)) return Byte::body;
        if (!is_token_char(c)) return Byte::fault;
        state_ = State::extension_name;
        return Byte::body;
    case State::extension_name:
        if (is_token_char(c)) return Byte::body;
        if (is_blank(c)) state_ = State::blanks_after_name;
        else if (c == '=') state_ = State::value_start;
        else return after_size_line_part(c);
        return Byte::body;
    case State::blanks_after_name:
        if (c == '=') state_ = State::value_start;
        else return blanks_before_extension(c);
        return Byte::body;
    case State::value_start:
        if (is_blank(c)) return Byte::body;
        if (c == '"') state_ = State::quoted_value;
        else if (is_token_char(c)) state_ = State::token_value;
        else return Byte::fault;
        return Byte::body;
    case State::token_value:
        if (is_token_char(c)) return Byte::body;
        if (is_blank(c)) {
            state_ = State::blanks_after_value;
            return Byte::body;
        }
        return after_size_line_part(c);
    case State::quoted_value:
        if (c == '"') state_ = State::quoted_end;
        else if (c == '\\') state_ = State::quoted_pair;
        else if (!is_text(c)) return Byte::fault;
        return Byte::body;
    case State::quoted_pair:
        // Whatever is escaped, a quote included, stays inside the value, so a quote after a
        // backslash does not end it.
        if (!is_text(c)) return Byte::fault;
        state_ = State::quoted_value;
        return Byte::body;
    case State::quoted_end:
        if (!is_blank(c)) return after_size_line_part(c);
        state_ = State::blanks_after_value;
        return Byte::body;
    case State::blanks_after_value:
        return blanks_before_extension(c);
    case State::size_line_end:
        if (c != '\n') return Byte::fault;
        state_ = left_ == 0 ? State::trailer_start : State::data;
        return Byte::body;
    case State::data:
        // Not 0 on entry, since a zero size goes to the trailer instead, so this cannot wrap. Data
        // bytes are counted, not looked at.
        if (--left_ == 0) state_ = State::data_cr;
        return Byte::body;
    case State::data_cr:
        if (c != '\r') return Byte::fault;
        state_ = State::data_lf;
        return Byte::body;
    case State::data_lf:
        if (c != '\n') return Byte::fault;
        state_ = State::size_start;
        // left_ needs no reset, as the data has counted it down to 0.
        digits_ = 0;
        return Byte::body;
    case State::trailer_start:
        if (c == '\r') {
            state_ = State::end_lf;
            return Byte::body;
        }
        if (!is_token_char(c)) return Byte::fault;
        state_ = State::trailer_name;
        // Each field is hidden through its LF, while the empty line's CR and LF are handed on: a
        // last chunk with trailers reaches the reader as one without.
        return Byte::hidden;
    case State::trailer_name:
        if (c == ':') state_ = State::trailer_value;
        else if (!is_token_char(c)) return Byte::fault;
        return Byte::hidden;
    case State::trailer_value:
        if (c == '\r') state_ = State::trailer_lf;
        else if (!is_text(c)) return Byte::fault;
        return Byte::hidden;
    case State::trailer_lf:
        if (c != '\n') return Byte::fault;
        state_ = State::trailer_start;
        return Byte::hidden;
    case State::end_lf:
        if (c != '\n') return Byte::fault;
        state_ = State::ended;
        return Byte::end;
    case State::ended:
        break;
    }
    return Byte::fault;
}
