// spacedcomp and barecomp: one assignment, as the bytes a user pipes in.

#include "cases.h"
#include "template_bytes.h"

namespace {

// Most rows hold for both programs; the scanners differ on blanks.
enum Programs : unsigned { spaced = 1, bare = 2, assigners = spaced | bare };

// One input and the exact listing expected for it. Where the two programs disagree, two rows share
// a name but have different masks: digit_ends_target_name expects ":=" from spacedcomp and ":"
// from barecomp. Keep names unique within each program, so that a case can be told by program and
// name.
struct AssignmentRow {
    std::string name;
    // A mask of Programs bits: assigners is 1 | 2 = 3, so such a row becomes two cases. A mask of
    // 0 would drop the row without notice.
    unsigned programs;
    // Exact bytes, so line ends and blanks count. A literal with \x1a is split before a following
    // hex digit, because a hex escape takes as many digits as it finds: "\x1a" "C" is two bytes,
    // while joined it would be a single escape.
    std::string input;
    // Built from the template pieces in the order they are written. An error row holds the code
    // written before the error and then its message: "a:=b**c" gives the load of B, a push and the
    // expected message, with no store.
    std::string output;
};

// A left operand is loaded and pushed, the right one is loaded, and the pop template combines
// them. In "a:=b-c*d/e+f" B stays pushed while C*D/E is worked out, then the subtraction is done
// before F is added. A leading sign is taken as an operation on zero, hence clear and push before
// the term. Constants are expected as signed words: 65535 is -1, 32768 is -32768, and
// 1000000000000 leaves 4096 modulo 65536.
const std::vector<AssignmentRow> assignments = {
    // Templates, precedence and associativity.
    {"sum", assigners, "a:=b+c", load("B") + push + load("C") + pop_add + store("A")},
    {"difference_left_first", assigners, "a:=b-c", load("B") + push + load("C") + pop_subtract + store("A")},
    {"product", assigners, "a:=b*c", load("B") + push + load("C") + pop_multiply + store("A")},
    {"quotient_left_first", assigners, "a:=b/c", load("B") + push + load("C") + pop_divide + store("A")},
    {"two_levels", assigners, "a:=b-c*d/e+f",
     load("B") + push + load("C") + push + load("D") + pop_multiply + push + load("E") + pop_divide +
         pop_subtract + push + load("F") + pop_add + store("A")},
    {"left_associative", assigners, "a:=b-c-d",
     load("B") + push + load("C") + pop_subtract + push + load("D") + pop_subtract + store("A")},
    {"parentheses", spaced, "a := b * (c + 1)\n",
     load("B") + push + load("C") + push + load_constant(1) + pop_add + pop_multiply + store("A")},
    {"division_by_zero_compiles", assigners, "a:=b/0", load("B") + push + load_constant(0) + pop_divide + store("A")},

    // The sign stands before the first term only, and again inside parentheses.
    {"leading_minus", spaced, "a := -b", clear + push + load("B") + pop_subtract + store("A")},
    {"leading_plus", assigners, "a:=+b", clear + push + load("B") + pop_add + store("A")},
    {"sign_after_operator", assigners, "a:=2*-3", load_constant(2) + push + expected("Integer")},
    {"sign_inside_parentheses", assigners, "a:=2*(-3)",
     load_constant(2) + push + clear + push + load_constant(3) + pop_subtract + pop_multiply + store("A")},

    // Constants wrap modulo 65536 at every step.
    {"constant_32767", assigners, "a:=32767", load_constant(32767) + store("A")},
    {"constant_32768", assigners, "a:=32768", load_constant(-32768) + store("A")},
    {"constant_65535", assigners, "a:=65535", load_constant(-1) + store("A")},
    {"constant_65536", assigners, "a:=65536", load_constant(0) + store("A")},
    {"constant_leading_zeros", assigners, "a:=00042", load_constant(42) + store("A")},
    {"constant_many_digits", assigners, "a:=1000000000000", load_constant(4096) + store("A")},

    // Names are upper-cased and end at the first non-letter.
    {"names_upper_cased", assigners, "abc:=ABC+aBc", load("ABC") + push + load("ABC") + pop_add + store("ABC")},
    {"digit_ends_source_name", assigners, "a:=x1", load("X") + store("A")},
    {"digit_ends_target_name", spaced, "x1:=2", token_expected(":=")},
    {"digit_ends_target_name", bare, "x1:=2", token_expected(":")},
    {"underscore_ends_name", assigners, "a:=b_c", load("B") + store("A")},

    // Blanks between tokens: skipped by the spaced scanner, an end for the bare one.
    {"blanks_between_tokens", spaced, " \r\n\ta\t:=\r\n b\n+\n1\n",
     load("B") + push + load_constant(1) + pop_add + store("A")},
    {"blank_ends_expression", bare, "a:=b + c", load("B") + store("A")},
    {"blank_before_assign", bare, "a := b", token_expected(":")},
    {"leading_blank", bare, " a:=1", expected("Name")},
    {"leading_line_end", bare, "\r\na:=1", expected("Name")},
    {"blank_inside_assign_token", spaced, "a: =1", token_expected(":=")},
    {"blank_inside_assign_token", bare, "a: =1", token_expected("=")},

    // Errors, with the listing written before them.
    {"empty_input", assigners, "", expected("Name")},
    {"starts_with_digit", assigners, "1:=2", expected("Name")},
    {"equals_for_assign", spaced, "a = 1", token_expected(":=")},
    {"colon_then_other", bare, "a:x", token_expected("=")},
    {"nothing_after_assign", assigners, "a:=", expected("Integer")},
    {"nothing_after_assign_spaced", spaced, "a := ", expected("Integer")},
    {"empty_parentheses", assigners, "a:=()", expected("Integer")},
    {"doubled_operator", assigners, "a:=b**c", load("B") + push + expected("Integer")},
    {"missing_close_parenthesis", assigners, "a:=(b", load("B") + token_expected(")")},
    {"missing_close_after_sum", assigners, "a:=(b+1;", load("B") + push + load_constant(1) + pop_add +
                                                         token_expected(")")},

    // Trailing text is never read.
    {"surplus_close_parenthesis", assigners, "a:=b)", load("B") + store("A")},
    {"trailing_semicolon", assigners, "a:=1;", load_constant(1) + store("A")},
    {"trailing_words", spaced, "a := 1 then more words\n", load_constant(1) + store("A")},
    {"trailing_name", spaced, "a:=b c", load("B") + store("A")},

    // Byte 26 is read like any byte, but nothing moves past it.
    {"byte_26_inside", assigners, std::string{"A:=B\x1a" "C"}, load("B") + store("A")},
    {"byte_26_before_factor", assigners, std::string{"a:=\x1a" "1"}, expected("Integer")},
    {"byte_26_first", assigners, std::string{"\x1a" "a:=1"}, expected("Name")},
    {"byte_26_ends_blanks", spaced, std::string{"a:= \x1a"}, expected("Integer")},
};

}  // namespace

// Expands the rows in table order; a row for both programs gives the spacedcomp case directly
// before the barecomp one, with the same input and output.
std::vector<ProgramCase> assignment_cases()
{
    std::vector<ProgramCase> cases;
    for (const AssignmentRow& row : assignments) {
        if (row.programs & spaced) cases.push_back({"spacedcomp", row.name, row.input, row.output});
        if (row.programs & bare) cases.push_back({"barecomp", row.name, row.input, row.output});
    }
    return cases;
}
