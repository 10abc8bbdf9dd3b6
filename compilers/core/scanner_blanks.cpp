// What the full and the spaced scanner share: blanks between tokens, and
// fixed tokens of several characters.

#include "listing.h"
#include "scanner.h"
#include "stack_budget.h"

bool is_blank(char c)
{
    Frame frame{passes_char, scalar_result};
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Consumed characters stay consumed on a mismatch.
[[gnu::flatten]] void require_token(std::string_view token)
{
    // The position in the token, and the message's quoted token.
    Frame frame{passes_text, text_copy + integer_variable + text_temporary};
    for (const char expected : token) {
        if (token_form(lookahead) != expected) stop_expected(joined("'", token, "'").view());
        next_char();
    }
    skip_blanks();
}

void start_scanner()
{
    next_char();
    skip_blanks();
}

void finish_token()
{
    skip_blanks();
}

void require(std::string_view token)
{
    require_token(token);
}
