/*
 * Builds sources nested to a given depth, with random draws limited to the kind of nesting
 * statement, and copies a text with its blank runs drawn anew.
 */
#include "input_variants.h"

std::string parenthesised_assignment(std::size_t depth, bool around_name)
{
    // Depth 2 around a name gives a:=((b)), depth 0 gives a:=b.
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
            // REPEAT is the one form that needs a closing; IF and WHILE end with their inner
            // statement.
            closing = "; UNTIL a" + closing;
        }
    }
    return "BEGIN\n" + opening + "x:=1" + closing + ";\nEND.\n";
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
        // At least one blank is written per run, so parted words stay apart.
        for (std::size_t n = 1 + rng.below(4); n > 0; --n) moved += blank_bytes[rng.below(4)];
    }
    return moved;
}
