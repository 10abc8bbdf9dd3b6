/*
 * Ends the run for a refused Frame, keeping runtime.h out of stack_budget.h.
 */
#include "stack_budget.h"

#include "runtime.h"

namespace {
constexpr int stack_overflow_stop = 202;
}

void stop_stack_exhausted(std::source_location where)
{
    stop_run(stack_overflow_stop, where);
}
