/*
 * Spells bytes as printable ASCII on one line, using named escapes from the switch and a value
 * test for the rest.
 */
#include "escaped_bytes.h"

#include <cstdio>

std::string escaped(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes) {
        switch (c) {
        case '\t': text += "\\t"; break;
        case '\r': text += "\\r"; break;
        case '\n': text += "\\n"; break;
        case '\a': text += "\\a"; break;
        case '\\': text += "\\\\"; break;
        case '"': text += "\\\""; break;
        default:
            // Unsigned, so that 0xE9 fails the range test and prints as two digits, not as a
            // sign-extended int.
            if (const auto byte = static_cast<unsigned char>(c); byte >= 32 && byte < 127) {
                text += c;
            } else {
                char code[8];
                std::snprintf(code, sizeof code, "\\x%02x", byte);
                text += code;
            }
        }
    }
    return text;
}
