// The spaced and bare scanners read on past the end of the data: `lookahead`
// becomes 26 and stays 26, which no class and no token accepts.

#include "runtime.h"
#include "scanner.h"
#include "stack_budget.h"

void next_char()
{
    Frame frame{0, 0};
    lookahead = read_source_byte();
}
