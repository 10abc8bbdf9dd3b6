// The spaced scanner (spacedcomp): blanks between tokens, fixed tokens
// matched exactly.

#include "scanner.h"
#include "stack_budget.h"

[[gnu::flatten]] void skip_blanks()
{
    Frame frame{0, 0};
    while (is_blank(lookahead)) next_char();
}

char token_form(char c)
{
    return c;
}
