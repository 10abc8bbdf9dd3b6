// The bare scanner (barecomp) skips no blanks: a blank ends whatever stands
// before it, and fixed tokens are required one character at a time.

#include "listing.h"
#include "scanner.h"
#include "stack_budget.h"

[[gnu::flatten]] void require_char(char c)
{
    // The character made a text, and the message joined around it.
    Frame frame{passes_char, 2 * text_temporary};
    if (lookahead != c) stop_expected(joined("'", std::string_view{&c, 1}, "'").view());
    next_char();
}

void start_scanner()
{
    next_char();
}

void finish_token() {}

void require(std::string_view token)
{
    for (const char c : token) require_char(c);
}
