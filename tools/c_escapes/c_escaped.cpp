/*
 * Spells bytes in one pass: named escapes first, then backslash and quote, then bytes kept as they
 * are, with hex for the rest.
 */
#include "c_escaped.h"

std::string c_escaped(std::string_view bytes, char quote, PastAscii past_ascii)
{
    constexpr char hex_digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        // Unsigned, or a negative char would index before hex_digits.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') text += "\\t";
        else if (c == '\r') text += "\\r";
        else if (c == '\n') text += "\\n";
        else if (c == '\a') text += "\\a";
        else if (c == '\\' || c == quote) text += {'\\', c};
        else if ((byte >= 0x20 && byte < 0x7F) || (byte >= 0x80 && past_ascii == PastAscii::kept)) text += c;
        else text += {'\\', 'x', hex_digits[byte >> 4], hex_digits[byte & 15]};
    }
    return text;
}
