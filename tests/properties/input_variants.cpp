#include "input_variants.h"

#include <cctype>

namespace {

std::string random_letters(Rng& rng, std::size_t count)
{
    std::string letters;
    for (std::size_t i = 0; i < count; ++i) letters += static_cast<char>((rng.percent(50) ? 'a' : 'A') + rng.below(26));
    return letters;
}

}  // namespace

std::string parenthesised_assignment(std::size_t depth, bool around_name)
{
    return "a:=" + std::string(depth, '(') + (around_name ? "b" : "1") + std::string(depth, ')');
}

std::string program_with_nested_blocks(std::size_t depth, bool innermost_empty)
{
    std::string text = "BEGIN\n";
    for (std::size_t i = 0; i < depth; ++i) text += "BEGIN\n";
    if (!innermost_empty) text += "x:=1;\n";
    for (std::size_t i = 0; i < depth; ++i) text += "END;\n";
    return text + "END.\n";
}

std::string program_with_nested_statements(std::size_t depth, Rng& rng)
{
    std::string opening;
    std::string closing;
    for (std::size_t i = 0; i < depth; ++i) {
        switch (rng.below(3)) {
        case 0: opening += "IF a THEN "; break;
        case 1: opening += "WHILE a DO "; break;
        default:
            opening += "REPEAT ";
            closing = "; UNTIL a" + closing;
        }
    }
    return "BEGIN\n" + opening + "x:=1" + closing + ";\nEND.\n";
}

std::string corrupted(Rng& rng, std::string text)
{
    for (std::size_t damages = 1 + rng.below(3); damages > 0; --damages) {
        const std::size_t at = rng.below(text.size() + 1);
        const bool inside = at < text.size();
        switch (rng.below(10)) {
        case 0: if (inside) text[at] = rng.byte(); break;
        case 1: text.insert(at, 1, rng.byte()); break;
        case 2: if (inside) text.erase(at, 1); break;
        case 3: text.insert(at, 1, '\x1a'); break;
        case 4: text = recased(rng, std::move(text)); break;
        case 5: text.insert(at, 1, blank_bytes[rng.below(4)]); break;
        case 6: text.insert(at, random_letters(rng, 200 + rng.below(400))); break;
        case 7: text.insert(at, std::string(1 + rng.below(400), static_cast<char>('0' + rng.below(10)))); break;
        case 8: text.insert(at, text.substr(rng.below(text.size() + 1), rng.below(40))); break;
        default: text.resize(at);
        }
    }
    return text;
}

std::string recased(Rng& rng, std::string text)
{
    for (char& c : text)
        if (std::isalpha(static_cast<unsigned char>(c)) && rng.percent(50)) c = static_cast<char>(c ^ 0x20);
    return text;
}

std::string with_blanks_moved(Rng& rng, const std::string& text)
{
    std::string moved;
    for (std::size_t at = 0; at < text.size();) {
        if (!is_blank(text[at])) {
            moved += text[at++];
            continue;
        }
        while (at < text.size() && is_blank(text[at])) ++at;
        for (std::size_t n = 1 + rng.below(4); n > 0; --n) moved += blank_bytes[rng.below(4)];
    }
    return moved;
}
