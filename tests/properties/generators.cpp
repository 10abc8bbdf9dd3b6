/*
 * Builds random and fixed-shape source texts, and damages or varies finished ones. The write_
 * functions follow the grammar downwards, from statement to expression, term and factor, drawing
 * their choices from a shared Rng and appending tokens to one TokenWriter, which places the
 * blanks. A depth passed down bounds the nesting: at zero no construct that recurses is chosen.
 * Since each draw moves the Rng on, adding or reordering draws changes the text that a seed gives.
 */
#include "generators.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

// Indexed with below(4) further down, so that bound must follow the number of bytes here.
constexpr std::string_view blank_bytes{" \t\r\n"};
constexpr std::array statement_words{"WHILE", "REPEAT", "IF", "BEGIN", "END", "UNTIL"};

// Flipping bit 0x20 swaps the case of an ASCII letter, so word must hold letters alone.
std::string random_case(Rng& rng, std::string_view word)
{
    std::string text{word};
    for (char& c : text)
        if (rng.percent(30)) c = static_cast<char>(c ^ 0x20);
    return text;
}

std::string random_letters(Rng& rng, std::size_t count)
{
    std::string name;
    for (std::size_t i = 0; i < count; ++i) name += static_cast<char>((rng.percent(50) ? 'a' : 'A') + rng.below(26));
    return name;
}

// Mostly short; now and then long enough to be cut in the listing.
std::size_t random_name_length(Rng& rng)
{
    // About 3 in 100 names have 240 to 269 letters, around the 255 characters at which a listing
    // line is cut; the next line gives 256 to 655, the last 1 to 12.
    if (rng.percent(3)) return 240 + rng.below(30);
    if (rng.percent(1)) return 256 + rng.below(400);
    return 1 + rng.below(rng.percent(80) ? 3 : 12);
}

std::string random_name(Rng& rng)
{
    return random_letters(rng, random_name_length(rng));
}

std::string random_target(Rng& rng)
{
    std::string name = random_name(rng);
    std::string upper = name;
    // Clearing bit 0x20 upper-cases letters, which is all a name holds. A drawn If becomes IF, is
    // found in the list and goes out as Ifx.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c & ~0x20; });
    if (std::find(statement_words.begin(), statement_words.end(), upper) != statement_words.end()) name += 'x';
    return name;
}

std::string random_number(Rng& rng)
{
    // Two in 100 numbers have 6 to 405 digits, the others 1 to 6; leading zeros can occur.
    const std::size_t digits = rng.percent(2) ? 6 + rng.below(400) : 1 + rng.below(6);
    std::string number;
    for (std::size_t i = 0; i < digits; ++i) number += static_cast<char>('0' + rng.below(10));
    return number;
}

// Tokens joined by separators: a blank run where two words would run into
// each other, sometimes one elsewhere.
class TokenWriter {
public:
    TokenWriter(Rng& rng, Spacing spacing) : rng_{rng}, spacing_{spacing} {}

    TokenWriter& operator<<(std::string_view token)
    {
        // The test for an empty text_ comes first because back() needs a character; front()
        // likewise needs a token that is not empty.
        const bool joins_words = !text_.empty() && is_word_char(text_.back()) && is_word_char(token.front());
        // With Spacing::none nothing is put between tokens. Assignments can bear this, as an
        // operator or bracket stands between any two of their words.
        if (spacing_ == Spacing::blanks && (joins_words || rng_.percent(40))) text_ += blank_run();
        text_ += token;
        return *this;
    }

    std::string blank_run()
    {
        std::string run;
        for (std::size_t n = 1 + rng_.below(rng_.percent(90) ? 2 : 6); n > 0; --n) run += blank_bytes[rng_.below(4)];
        return run;
    }

    std::string take() { return std::move(text_); }

private:
    static bool is_word_char(char c)
    {
        // isalnum is undefined for negative values, which a plain char may hold.
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) != 0;
    }

    Rng& rng_;
    Spacing spacing_;
    std::string text_;
};

void write_expression(Rng& rng, TokenWriter& out, std::size_t depth);

void write_factor(Rng& rng, TokenWriter& out, std::size_t depth)
{
    // Kind 4, the bracketed expression, can be drawn only while depth is above 0; this ends the
    // recursion and keeps depth - 1 from wrapping round.
    const std::size_t kind = rng.below(depth > 0 ? 5 : 4);
    if (kind == 4) {
        out << "(";
        write_expression(rng, out, depth - 1);
        out << ")";
    } else if (kind < 2) {
        out << random_name(rng);
    } else {
        out << random_number(rng);
    }
}

void write_term(Rng& rng, TokenWriter& out, std::size_t depth)
{
    write_factor(rng, out, depth);
    for (std::size_t more = rng.below(3); more > 0; --more) {
        out << (rng.percent(50) ? "*" : "/");
        write_factor(rng, out, depth);
    }
}

void write_expression(Rng& rng, TokenWriter& out, std::size_t depth)
{
    if (rng.percent(15)) out << (rng.percent(50) ? "-" : "+");
    write_term(rng, out, depth);
    for (std::size_t more = rng.below(3); more > 0; --more) {
        out << (rng.percent(50) ? "+" : "-");
        write_term(rng, out, depth);
    }
}

std::size_t random_depth(Rng& rng)
{
    return rng.percent(5) ? 4 + rng.below(12) : rng.below(4);
}

void write_assignment(Rng& rng, TokenWriter& out)
{
    out << random_target(rng) << ":=";
    write_expression(rng, out, random_depth(rng));
}

// An empty statement must not stand before ELSE, which would be taken as
// the target of an assignment.
void write_statement(Rng& rng, TokenWriter& out, std::size_t depth, bool before_else);

void write_statement_list(Rng& rng, TokenWriter& out, std::size_t depth)
{
    for (std::size_t n = rng.below(4); n > 0; --n) {
        write_statement(rng, out, depth, false);
        out << ";";
    }
}

void write_statement(Rng& rng, TokenWriter& out, std::size_t depth, bool before_else)
{
    // At depth 0 the choice is between an assignment and the empty statement, so nesting ends
    // here.
    const std::size_t kind = depth == 0 ? rng.below(2) : rng.below(6);
    if (kind == 1 && !before_else) return;  // the empty statement
    if (kind <= 1) {
        write_assignment(rng, out);
    } else if (kind == 2) {
        const bool with_else = rng.percent(50);
        out << random_case(rng, "IF");
        write_expression(rng, out, random_depth(rng) / 2);
        out << random_case(rng, "THEN");
        // The flag passes down through statements that end with another one: in IF a THEN WHILE b
        // DO s ELSE t, s learns of the ELSE through the WHILE.
        write_statement(rng, out, depth - 1, with_else || before_else);
        if (with_else) {
            out << random_case(rng, "ELSE");
            write_statement(rng, out, depth - 1, before_else);
        }
    } else if (kind == 3) {
        out << random_case(rng, "WHILE");
        write_expression(rng, out, random_depth(rng) / 2);
        out << random_case(rng, "DO");
        write_statement(rng, out, depth - 1, before_else);
    } else if (kind == 4) {
        out << random_case(rng, "REPEAT");
        // UNTIL closes the list, so no ELSE can directly follow its statements and before_else is
        // not passed on.
        write_statement_list(rng, out, depth - 1);
        out << random_case(rng, "UNTIL");
        write_expression(rng, out, random_depth(rng) / 2);
    } else {
        out << random_case(rng, "BEGIN");
        write_statement_list(rng, out, depth - 1);
        out << random_case(rng, "END");
    }
}

}  // namespace

bool is_blank(char c)
{
    return blank_bytes.find(c) != std::string_view::npos;
}

std::string random_assignment(Rng& rng, Spacing spacing)
{
    TokenWriter out{rng, spacing};
    write_assignment(rng, out);
    return out.take();
}

std::string random_program(Rng& rng)
{
    TokenWriter out{rng, Spacing::blanks};
    if (rng.percent(40)) out << random_case(rng, "PROGRAM") << random_name(rng) << ";";
    out << random_case(rng, "BEGIN");
    const std::size_t depth = rng.percent(10) ? 6 + rng.below(10) : rng.below(5);
    write_statement_list(rng, out, depth);
    out << random_case(rng, "END") << ".";
    std::string text = out.take();
    return text + (rng.percent(50) ? "\n" : "\r\n");
}

std::string parenthesised_assignment(std::size_t depth, bool around_name)
{
    return "a:=" + std::string(depth, '(') + (around_name ? "b" : "1") + std::string(depth, ')');
}

std::string program_with_nested_blocks(std::size_t depth, bool innermost_empty)
{
    std::string text = "BEGIN\n";
    // depth counts the blocks inside the outer one, which is there even at depth 0.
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
            // REPEAT alone needs a closing part. REPEAT and then IF give REPEAT IF a THEN x:=1;
            // UNTIL a.
            closing = "; UNTIL a" + closing;
        }
    }
    return "BEGIN\n" + opening + "x:=1" + closing + ";\nEND.\n";
}

std::string corrupted(Rng& rng, std::string text)
{
    for (std::size_t damages = 1 + rng.below(3); damages > 0; --damages) {
        // at may equal the size, so insertions can fall at the end and an empty text is accepted.
        // The cases that need an existing byte check inside and otherwise do nothing, so the
        // result can equal the input.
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
        // substr makes its copy before the insertion, so the slice, of up to 39 bytes, may overlap
        // at.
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
        // A run becomes 1 to 4 blanks, never none, so words it parted stay apart.
        for (std::size_t n = 1 + rng.below(4); n > 0; --n) moved += blank_bytes[rng.below(4)];
    }
    return moved;
}
