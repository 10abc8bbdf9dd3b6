/*
 * Tables of small programs and assignments, each with its starting values and the final values a
 * run must leave. The arrays stay private to this file and reach the tests through the spans at
 * the end. A program row gives either its text or the name of an example file, and source_of turns
 * both into text before the row is compiled.
 */
#include "hand_valued_cases.h"

#include <filesystem>

#include "assembler_word_names.h"
#include "files.h"

namespace {

// Variables are listed in upper case whatever the source uses, and expected names each one, also
// those only read or left at 0, since the test compares the whole set. A variable without an input
// starts at 0: in the first row c gains 2 in each of 5 rounds and ends at 10. A condition holds
// when it is non-zero, so UNTIL i / 10 goes on while i is below 10 and s reaches 1 + 2 + ... + 10
// = 55. An ELSE belongs to the nearest IF still without one.
const ProgramCase program_rows[] = {
    {"progcomp", "BEGIN n := 5; WHILE n DO BEGIN n := n - 1; c := c + 2; END; END.\n", {}, {{"N", 0}, {"C", 10}}},
    {"progcomp", "BEGIN WHILE n DO n := n - 1; END.\n", {}, {{"N", 0}}},
    {"progcomp", "BEGIN i := 0; REPEAT i := i + 1; s := s + i; UNTIL i / 10; END.\n", {},
     {{"I", 10}, {"S", 55}}},
    // REPEAT runs its body once even when the condition already holds.
    {"progcomp", "BEGIN REPEAT s := s + 1; UNTIL 1; END.\n", {}, {{"S", 1}}},
    {"progcomp", "BEGIN IF a THEN IF b THEN x := 1 ELSE y := 2 ELSE z := 3; END.\n", {{"A", 1}, {"B", 0}},
     {{"A", 1}, {"B", 0}, {"X", 0}, {"Y", 2}, {"Z", 0}}},
    {"progcomp", "BEGIN IF a THEN IF b THEN x := 1 ELSE y := 2 ELSE z := 3; END.\n", {{"A", 0}, {"B", 1}},
     {{"A", 0}, {"B", 1}, {"X", 0}, {"Y", 0}, {"Z", 3}}},
    {"progcomp", "BEGIN IF a THEN IF b THEN x := 1 ELSE y := 2 ELSE z := 3; END.\n", {{"A", 7}, {"B", 65535}},
     {{"A", 7}, {"B", 65535}, {"X", 1}, {"Y", 0}, {"Z", 0}}},
    {"progcomp", "BEGIN f := 1; WHILE n DO BEGIN f := f * n; n := n - 1; END; END.\n", {{"N", 7}},
     {{"F", 5040}, {"N", 0}}},
    // Euclid by subtraction: a / b is non-zero when a >= b.
    {"progcomp",
     "PROGRAM euclid; BEGIN WHILE a - b DO IF a / b THEN a := a - b ELSE b := b - a; g := a; END.\n",
     {{"A", 1071}, {"B", 462}}, {{"A", 21}, {"B", 21}, {"G", 21}}},
    // A product by repeated addition: a WHILE inside a REPEAT.
    {"progcomp",
     "BEGIN REPEAT j := 4; WHILE j DO BEGIN p := p + 1; j := j - 1; END; i := i + 1; UNTIL i / 3; END.\n", {},
     {{"I", 3}, {"J", 0}, {"P", 12}}},

    {"progcomp", "countdown.pas", {{"N", 10}}, {{"N", 0}, {"STEPS", 10}}},
    {"progcomp", "factorial.pas", {{"N", 8}}, {{"N", 0}, {"RESULT", 40320}}},
    {"progcomp", "factorial.pas", {{"N", 9}}, {{"N", 0}, {"RESULT", 35200}}},   // 362880 wraps
    {"progcomp", "sum.pas", {{"N", 100}}, {{"I", 101}, {"N", 100}, {"TOTAL", 5050}}},
    {"progcomp", "gcd.pas", {{"A", 84}, {"B", 36}}, {{"A", 12}, {"B", 12}, {"GCD", 12}}},
    {"progcomp", "classify.pas", {{"A", 5}, {"B", 3}}, {{"A", 5}, {"B", 3}, {"BIGGER", 5}}},
    {"progcomp", "classify.pas", {{"A", 3}, {"B", 5}}, {{"A", 3}, {"B", 5}, {"BIGGER", 5}}},
    {"progcomp", "classify.pas", {{"A", 4}, {"B", 4}}, {{"A", 4}, {"B", 4}, {"BIGGER", 0}}},
    {"spacedcomp", "frame.txt", {{"WIDTH", 10}, {"HEIGHT", 4}, {"BORDER", 1}},
     {{"AREA", 32}, {"BORDER", 1}, {"HEIGHT", 4}, {"WIDTH", 10}}},
    {"barecomp", "parabola.txt", {{"X", 10}}, {{"X", 10}, {"Y", 65534}}},
    {"barecomp", "parabola.txt", {{"X", 3}}, {{"X", 3}, {"Y", 0}}},

    // Names that the assembler also knows as registers and keywords.
    {"progcomp", "BEGIN si := a; a := b; b := si; END.\n", {{"A", 1}, {"B", 2}}, {{"A", 2}, {"B", 1}, {"SI", 1}}},
    {"spacedcomp", "word := ptr * times + ah", {{"PTR", 6}, {"TIMES", 7}, {"AH", 65535}},
     {{"AH", 65535}, {"PTR", 6}, {"TIMES", 7}, {"WORD", 41}}},
    every_assembler_word_name(),
};

// Values are unsigned 16-bit words, so a negative result appears with 65536 added: 3 - 10 gives
// 65529. Operators of equal rank work from left to right and division drops the remainder:
// 2*(3+(4-1))/3 is 12/3 = 4, and 100/10/5 is 10/5 = 2. A leading minus covers the whole first
// term, so -(2+3)*4 is 0 - 20 = 65516. Constants lose their upper bits in the same way: 70000 -
// 65536 = 4464.
const ArithmeticCase arithmetic_rows[] = {
    {"a:=2+3*4", {}, {{"A", 14}}},
    {"a:=(2+3)*4", {}, {{"A", 20}}},
    {"a:=2*(3+(4-1))/3", {}, {{"A", 4}}},
    {"a:=20-6/2", {}, {{"A", 17}}},
    {"a:=20-6-4", {}, {{"A", 10}}},
    {"a:=10-(2-3)", {}, {{"A", 11}}},
    {"a:=100/10/5", {}, {{"A", 2}}},
    {"a:=7/2", {}, {{"A", 3}}},
    {"a:=b-c", {{"B", 3}, {"C", 10}}, {{"A", 65529}, {"B", 3}, {"C", 10}}},
    {"a:=b/c", {{"B", 100}, {"C", 7}}, {{"A", 14}, {"B", 100}, {"C", 7}}},
    // The sign stands before the first term only: 0 minus that term.
    {"a:=-5+8", {}, {{"A", 3}}},
    {"a:=-5", {}, {{"A", 65531}}},
    {"a:=+5", {}, {{"A", 5}}},
    {"a:=-(2+3)*4", {}, {{"A", 65516}}},
    {"a:=-b*c", {{"B", 2}, {"C", 3}}, {{"A", 65530}, {"B", 2}, {"C", 3}}},
    // 16-bit words wrap; constants beyond 65535 wrap when they are read.
    {"a:=32767+1", {}, {{"A", 32768}}},
    {"a:=65535", {}, {{"A", 65535}}},
    {"a:=65535+1", {}, {{"A", 0}}},
    {"a:=70000", {}, {{"A", 4464}}},
    {"a:=a+1", {{"A", 65535}}, {{"A", 0}}},
    // The product keeps its low 16 bits.
    {"a:=300*300", {}, {{"A", 24464}}},
    {"a:=256*256", {}, {{"A", 0}}},
    {"a:=b*b", {{"B", 65535}}, {{"A", 1}, {"B", 65535}}},
    // Division is unsigned: (0-6)/2 divides 65530, while -6/2 is 0-(6/2).
    {"a:=(0-6)/2", {}, {{"A", 32765}}},
    {"a:=-6/2", {}, {{"A", 65533}}},
    {"a:=65535/2", {}, {{"A", 32767}}},
    {"a:=b/c", {{"B", 65535}, {"C", 65535}}, {{"A", 1}, {"B", 65535}, {"C", 65535}}},
    // Names that the assembler also knows as registers and keywords.
    {"cx:=(byte-sp)/rep", {{"BYTE", 50}, {"SP", 8}, {"REP", 5}}, {{"BYTE", 50}, {"CX", 8}, {"REP", 5}, {"SP", 8}}},
};

// The first divisor is a constant zero; the second is zero whatever c holds, but has to be
// computed first.
const char* const division_by_zero_rows[] = {"a:=1/0", "a:=b/(c-c)"};

}  // namespace

// The extern declarations in the header give these const spans external linkage. Each span takes
// its length from its array, so a new row needs no count changed.
const std::span<const ProgramCase> program_cases{program_rows};
const std::span<const ArithmeticCase> arithmetic_cases{arithmetic_rows};
const std::span<const char* const> division_by_zero_assignments{division_by_zero_rows};

std::string example(const std::string& name)
{
    return file_bytes(std::filesystem::path{EXAMPLES_DIR} / name);
}

// A blank marks program text: "countdown.pas" has none and is read from the examples, while "BEGIN
// n := 5; ..." is used as it stands. A row whose text has no blank, such as "a:=1", would be
// looked up as a file, so program text needs at least one.
std::string source_of(const ProgramCase& row)
{
    return row.source.find(' ') == std::string::npos ? example(row.source) : row.source;
}
