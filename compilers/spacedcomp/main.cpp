/*
 * Leaves the whole run to run_assignment_compiler; should that return, the exit status is 0.
 */
#include "expression.h"

int main()
{
    run_assignment_compiler();
}
