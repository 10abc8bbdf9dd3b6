#include "statements.h"

#include "expression.h"
#include "labels.h"
#include "scanner.h"
#include "stack_budget.h"
#include "templates.h"

Text scan_keyword()
{
    Frame frame{returns_text, text_temporary};  // what scan_name returns
    if (lookahead == ';') return Text{};
    return scan_name();
}

// statement = while | repeat | if | block | assign | (nothing); keywords
// are reserved only here, where a statement may start.
void compile_statement(std::string_view keyword)
{
    // `word` is the keyword's copy; scan_keyword returns into a temporary.
    Frame frame{passes_text, text_copy + text_temporary};
    const Text word = keyword.empty() ? scan_keyword() : Text{keyword};
    if (word.view() == "WHILE")
        compile_while();
    else if (word.view() == "REPEAT")
        compile_repeat();
    else if (word.view() == "IF")
        compile_if();
    else if (word.view() == "BEGIN")
        compile_block();
    else if (!word.empty())
        compile_assign(word);
}

// block = "BEGIN" {statement ";"} "END"
void compile_block()
{
    Frame frame{0, text_variable + text_temporary};  // the word, and what scan_keyword returns
    for (Text word = scan_keyword(); word.view() != "END"; word = scan_keyword()) {
        compile_statement(word);
        require_token(";");
    }
}

// if = "IF" expression "THEN" statement ["ELSE" statement]
// THEN is consumed before the branch is written; a ";" after the THEN
// statement is the only sign that no ELSE follows.
void compile_if()
{
    Frame frame{0, 2 * text_variable + text_temporary};  // the labels, and what new_label returns
    const Text else_label = new_label();
    const Text end_label = new_label();
    compile_expression();
    require_token("THEN");
    gen_branch_false(else_label);
    compile_statement("");
    if (lookahead == ';') {
        place_label(else_label);
    } else {
        require_token("ELSE");
        gen_jump(end_label);
        place_label(else_label);
        compile_statement("");
    }
    place_label(end_label);
}

// while = "WHILE" expression "DO" statement
// The branch is written before DO is consumed.
void compile_while()
{
    Frame frame{0, 2 * text_variable + text_temporary};  // the labels, and what new_label returns
    const Text loop_label = new_label();
    const Text end_label = new_label();
    place_label(loop_label);
    compile_expression();
    gen_branch_false(end_label);
    require_token("DO");
    compile_statement("");
    gen_jump(loop_label);
    place_label(end_label);
}

// repeat = "REPEAT" {statement ";"} "UNTIL" expression
// The loop runs again while the condition is zero.
void compile_repeat()
{
    Frame frame{0, 2 * text_variable + text_temporary};  // the label and the word, and one returned text
    const Text loop_label = new_label();
    place_label(loop_label);
    for (Text word = scan_keyword(); word.view() != "UNTIL"; word = scan_keyword()) {
        compile_statement(word);
        require_token(";");
    }
    compile_expression();
    gen_branch_false(loop_label);
}

void compile_assign(std::string_view name)
{
    Frame frame{passes_text, text_copy};
    require_token(":=");
    compile_expression();
    gen_store(name);
}
