// progcomp: whole programs, as the bytes a user pipes in.

#include "cases.h"
#include "source_text.h"
#include "template_bytes.h"

namespace {

// The listing of such a program: comment line, the code, the exit sequence.
std::string listing(const std::string& code)
{
    // For programs that compile to the end. Rows that expect an error build their output by hand
    // instead, because the listing stops at the message and the exit sequence is never written. An
    // empty code string gives just the comment line and the exit sequence, as for a block without
    // statements.
    return comment_line() + code + exit_sequence();
}

// The code for IF a THEN b := 1 ELSE b := 2, shared by the rows that differ only in how that
// source is spelt, and the start of labels_count_on. L0 is the ELSE part, L1 the end, and L2 lies
// inside the test: a nonzero a jumps to L2 and on into the THEN part, which leaves by the jump to
// L1, while zero takes the jump to L0. It has to stand above the table, since objects at this
// level are initialised in the order they are written and the rows read its text.
const std::string if_else = load("A") + branch_false("L0", "L2") + load_constant(1) + store("B") + jump("L1") +
                            label("L0") + load_constant(2) + store("B") + label("L1");

// One source and the whole output expected for it, compared with nothing left out: the output
// holds the listing as far as it gets, then the error message if there is one. The input is raw
// bytes, so line ends and byte 26 are written out where they matter.
struct ProgramRow {
    std::string name;
    std::string input;
    std::string output;
};

// The labels are numbered through the whole program. An IF takes three, even without ELSE, where
// L0 and L1 then stand side by side; a WHILE takes three, for its start, its end and the skip in
// the test; a REPEAT takes two. So in else_binds_innermost_if the outer IF has L0 to L2 and the
// inner one L3 to L5, and in labels_count_on the WHILE begins at L3. An error in the header comes
// before the comment line, so those rows expect the message alone; later errors follow the code
// already written.
const std::vector<ProgramRow> programs = {
    {"assignment", program("x := a + 1;"), listing(load("A") + push + load_constant(1) + pop_add + store("X"))},
    {"empty_block", "BEGIN END.\n", listing("")},
    {"empty_statements", program("; ;"), listing("")},

    // Control structures and their labels.
    {"if_else", program("IF a THEN b := 1 ELSE b := 2;"), listing(if_else)},
    {"if_without_else", program("IF a THEN b := 1;"),
     listing(load("A") + branch_false("L0", "L2") + load_constant(1) + store("B") + label("L0") + label("L1"))},
    {"while", program("WHILE a DO a := a - 1;"),
     listing(label("L0") + load("A") + branch_false("L1", "L2") + load("A") + push + load_constant(1) +
             pop_subtract + store("A") + jump("L0") + label("L1"))},
    {"repeat", program("REPEAT a := a + 1; UNTIL a;"),
     listing(label("L0") + load("A") + push + load_constant(1) + pop_add + store("A") + load("A") +
             branch_false("L0", "L1"))},
    {"while_empty_body", program("WHILE a DO ;"),
     listing(label("L0") + load("A") + branch_false("L1", "L2") + jump("L0") + label("L1"))},
    {"repeat_empty_body", program("REPEAT UNTIL a;"), listing(label("L0") + load("A") + branch_false("L0", "L1"))},
    {"nested_blocks", program("BEGIN BEGIN x:=1; END; END;"), listing(load_constant(1) + store("X"))},
    {"else_binds_innermost_if", program("IF a THEN IF b THEN x := 1 ELSE y := 2 ELSE z := 3;"),
     listing(load("A") + branch_false("L0", "L2") + load("B") + branch_false("L3", "L5") + load_constant(1) +
             store("X") + jump("L4") + label("L3") + load_constant(2) + store("Y") + label("L4") + jump("L1") +
             label("L0") + load_constant(3) + store("Z") + label("L1"))},
    {"labels_count_on", program("IF a THEN b := 1 ELSE b := 2; WHILE a DO ;"),
     listing(if_else + label("L3") + load("A") + branch_false("L4", "L5") + jump("L3") + label("L4"))},

    // Keywords in any case; reserved only where a statement starts.
    {"keywords_lower_case", "begin if a then b:=1 else b:=2; end.\n", listing(if_else)},
    {"keywords_mixed_case", "Begin If a Then b:=1 eLsE b:=2; End.\n", listing(if_else)},
    {"keyword_prefix_of_name", program("IF a THEN b := 1 ELSEb := 2;"), listing(if_else)},
    {"keywords_as_targets", program("then := 1; do := 2; else := 3; program := 4;"),
     listing(load_constant(1) + store("THEN") + load_constant(2) + store("DO") + load_constant(3) + store("ELSE") +
             load_constant(4) + store("PROGRAM"))},
    {"end_after_then_is_a_target", program("IF a THEN END"),
     comment_line() + load("A") + branch_false("L0", "L2") + token_expected(":=")},
    {"until_after_do_is_a_target", program("WHILE a DO UNTIL := 1;"),
     listing(label("L0") + load("A") + branch_false("L1", "L2") + load_constant(1) + store("UNTIL") + jump("L0") +
             label("L1"))},

    // Every error progcomp can give, after the listing written before it.
    {"missing_semicolon", "BEGIN x := 1 END.\n", comment_line() + load_constant(1) + store("X") +
                                                            token_expected(";")},
    {"missing_period", "BEGIN END\n", comment_line() + token_expected(".")},
    {"missing_then", program("IF a b := 1;"), comment_line() + load("A") + token_expected("THEN")},
    {"missing_do_after_branch", program("WHILE a b := 1;"),
     comment_line() + label("L0") + load("A") + branch_false("L1", "L2") + token_expected("DO")},
    {"if_not_followed_by_semicolon", program("IF a THEN b := 1 END"),
     comment_line() + load("A") + branch_false("L0", "L2") + load_constant(1) + store("B") + token_expected("ELSE")},
    {"else_where_statement_starts", program("IF a THEN ELSE b := 1;"),
     comment_line() + load("A") + branch_false("L0", "L2") + token_expected(":=")},
    {"else_after_semicolon", program("IF a THEN b := 1; ELSE c := 2;"),
     comment_line() + load("A") + branch_false("L0", "L2") + load_constant(1) + store("B") + label("L0") +
         label("L1") + token_expected(":=")},
    {"missing_assign", program("x = 1;"), comment_line() + token_expected(":=")},
    {"missing_close_parenthesis", program("x := (1;"), comment_line() + load_constant(1) + token_expected(")")},
    {"statement_starts_with_digit", program("1;"), comment_line() + expected("Name")},
    {"missing_factor", program("x := ;"), comment_line() + expected("Integer")},
    {"no_begin", "FOO\n", comment_line() + expected("BEGIN")},
    {"inner_end_needs_semicolon", "BEGIN BEGIN x:=1; END END.\n",
     comment_line() + load_constant(1) + store("X") + token_expected(";")},

    // The header.
    {"named", "PROGRAM test; BEGIN x := 1; END.\n",
     comment_line("TEST") + load_constant(1) + store("X") + exit_sequence()},
    {"named_lower_case", "program Demo;begin end.\n", comment_line("DEMO") + exit_sequence()},
    {"empty_name", "PROGRAM ; BEGIN END.\n", comment_line("") + exit_sequence()},
    {"name_with_digit", "PROGRAM test1; BEGIN END.\n", token_expected(";")},
    {"header_without_semicolon", "PROGRAM x BEGIN END.\n", token_expected(";")},

    // The end of the input: the period must be followed by one more character.
    {"nothing_after_period", "BEGIN END.", comment_line() + error_report("Unexpected end of file")},
    {"byte_26_after_period", "BEGIN END.\x1a\n", comment_line() + error_report("Unexpected end of file")},
    {"byte_26_ends_number", "BEGIN x := 1\x1a; END.\n", comment_line() + error_report("Unexpected end of file")},
    {"text_after_period", "BEGIN END.X", listing("")},
    {"more_text_after_period", "BEGIN END.X is ignored ;;;\n", listing("")},
    {"blanks_after_period", "BEGIN END.   \n\n", listing("")},
    {"empty_input", "", error_report("Unexpected end of file")},
    {"blanks_only", " \r\n\t\n", expected("Name")},
    {"begin_then_line_end", "BEGIN\n", comment_line() + expected("Name")},
    {"cut_inside_word", "BEGIN x := ab", comment_line() + error_report("Unexpected end of file")},
};

}  // namespace

// Gives the rows in table order. The table is filled while the program starts up, so a call from
// another file's static initialiser could come before the rows exist.
std::vector<ProgramCase> program_cases()
{
    std::vector<ProgramCase> cases;
    // The tool's name is the same for every row and is added here. The values are matched by
    // position, and input and output are both strings, so swapping them would still compile.
    for (const ProgramRow& row : programs) cases.push_back({"progcomp", row.name, row.input, row.output});
    return cases;
}
