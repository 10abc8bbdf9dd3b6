#include "expression.h"

#include "runtime.h"
#include "scanner.h"
#include "stack_budget.h"
#include "templates.h"

// expression = [add_op] term {add_op term}
// A leading sign works as an operator between 0 and the first term.
void compile_expression()
{
    Frame frame{0, 0};
    if (is_add_op(lookahead))
        gen_clear();
    else
        compile_term();
    while (is_add_op(lookahead)) {
        gen_push();
        if (lookahead == '+')
            compile_add();
        else
            compile_subtract();
    }
}

void compile_add()
{
    Frame frame{0, 0};
    require("+");
    compile_term();
    gen_pop_add();
}

void compile_subtract()
{
    Frame frame{0, 0};
    require("-");
    compile_term();
    gen_pop_subtract();
}

// term = factor {mul_op factor}
void compile_term()
{
    Frame frame{0, 0};
    compile_factor();
    while (is_mul_op(lookahead)) {
        gen_push();
        if (lookahead == '*')
            compile_multiply();
        else
            compile_divide();
    }
}

void compile_multiply()
{
    Frame frame{0, 0};
    require("*");
    compile_factor();
    gen_pop_multiply();
}

void compile_divide()
{
    Frame frame{0, 0};
    require("/");
    compile_factor();
    gen_pop_divide();
}

// factor = "(" expression ")" | name | number
void compile_factor()
{
    Frame frame{0, text_temporary};  // the name scan_name returns
    if (lookahead == '(') {
        require("(");
        compile_expression();
        require(")");
    } else if (is_letter(lookahead)) {
        gen_load_variable(scan_name().view());
    } else {
        gen_load_constant(scan_number());
    }
}

// assignment = name ":=" expression
void compile_assignment()
{
    Frame frame{0, text_variable + text_temporary};  // the name, and what scan_name returns
    const Text name = scan_name();
    require(":=");
    compile_expression();
    gen_store(name);
}

void run_assignment_compiler()
{
    start_run();
    start_scanner();
    compile_assignment();
    end_run(0);
}
