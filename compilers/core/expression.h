#pragma once

// Expressions with two left-associative precedence levels and a sign only
// before the first term. Each routine writes its code as soon as it has
// recognised it and leaves `lookahead` on the first character after it.

void compile_expression();
void compile_term();
void compile_factor();
void compile_add();
void compile_subtract();
void compile_multiply();
void compile_divide();

// name ":=" expression: the whole input of spacedcomp and barecomp.
void compile_assignment();

// The entry of spacedcomp and barecomp: one assignment, trailing text ignored.
[[noreturn]] void run_assignment_compiler();
