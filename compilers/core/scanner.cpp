#include "scanner.h"

#include "listing.h"
#include "stack_budget.h"

char upcase(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_letter(char c)
{
    Frame frame{passes_char, scalar_result};  // `upper` only names upcase's result
    const char upper = upcase(c);
    return upper >= 'A' && upper <= 'Z';
}

bool is_digit(char c)
{
    Frame frame{passes_char, scalar_result};
    return c >= '0' && c <= '9';
}

bool is_add_op(char c)
{
    Frame frame{passes_char, scalar_result};
    return c == '+' || c == '-';
}

bool is_mul_op(char c)
{
    Frame frame{passes_char, scalar_result};
    return c == '*' || c == '/';
}

// Letters past the 255th are consumed but not kept. Flattened, like every
// routine that loops over characters: the variant's next_char and
// skip_blanks inline into the loop at link time.
[[gnu::flatten]] Text scan_name()
{
    // Appending a character counts as making it a text and joining the two.
    Frame frame{returns_text, text_variable + 2 * text_temporary};
    if (!is_letter(lookahead)) stop_expected("Name");
    Text name;
    while (is_letter(lookahead)) {
        name.append(upcase(lookahead));
        next_char();
    }
    finish_token();
    return name;
}

// Every step wraps modulo 65536: there is no overflow and no digit limit.
[[gnu::flatten]] std::int16_t scan_number()
{
    Frame frame{0, integer_variable + scalar_result};
    if (!is_digit(lookahead)) stop_expected("Integer");
    std::uint16_t value = 0;
    while (is_digit(lookahead)) {
        value = static_cast<std::uint16_t>(value * 10 + (lookahead - '0'));
        next_char();
    }
    finish_token();
    return static_cast<std::int16_t>(value);
}
