// The full scanner (progcomp): reading at the end of the input is an error,
// and fixed tokens match the lookahead upper-cased, so keywords take any case.

#include "listing.h"
#include "runtime.h"
#include "scanner.h"
#include "stack_budget.h"

void next_char()
{
    Frame frame{0, 0};
    if (source_at_end()) stop_with_error("Unexpected end of file");
    lookahead = read_source_byte();
}

// Stops at the end of the input with the last blank still in `lookahead`,
// so skipping never raises the end-of-file error.
[[gnu::flatten]] void skip_blanks()
{
    Frame frame{0, 0};
    while (is_blank(lookahead) && !source_at_end()) next_char();
}

char token_form(char c)
{
    return upcase(c);
}
