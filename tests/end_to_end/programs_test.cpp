// progcomp programs that loop and branch, and the shipped examples, run with
// their final values held against values worked out by hand.

#include <gtest/gtest.h>

#include <filesystem>

#include "compiled_run.h"
#include "files.h"

namespace {

struct ProgramCase {
    std::string compiler;
    std::string source;   // the text, or the name of a file in examples/
    Values inputs;
    Values expected;
};

std::string example(const std::string& name)
{
    return file_bytes(std::filesystem::path{EXAMPLES_DIR} / name);
}

const ProgramCase program_cases[] = {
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
};

void PrintTo(const ProgramCase& row, std::ostream* out) { *out << row.compiler << ' ' << row.source; }

class Program : public testing::TestWithParam<ProgramCase> {};

TEST_P(Program, EndsWithTheValuesWorkedOutByHand)
{
    const ProgramCase& row = GetParam();
    const std::string source = row.source.find(' ') == std::string::npos ? example(row.source) : row.source;
    ASSERT_FALSE(source.empty()) << row.source;
    const RunResult result = compile_and_run(row.compiler, source, row.inputs);
    EXPECT_EQ(result.outcome, RunOutcome::finished) << result.message;
    EXPECT_EQ(result.values, row.expected) << row.source << ": " << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Programs, Program, testing::ValuesIn(program_cases));

}  // namespace
