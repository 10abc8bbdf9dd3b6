// One assignment compiled by each of the three compilers, run, and its
// final values held against values worked out by hand.

#include <gtest/gtest.h>

#include <tuple>

#include "compiled_run.h"

namespace {

struct ArithmeticCase {
    std::string assignment;
    Values inputs;
    Values expected;   // every variable's final value
};

const ArithmeticCase arithmetic_cases[] = {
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
};

void PrintTo(const ArithmeticCase& row, std::ostream* out) { *out << row.assignment; }

class EachCompiler : public testing::TestWithParam<std::tuple<ArithmeticCase, std::string>> {};

TEST_P(EachCompiler, ComputesTheValuesWorkedOutByHand)
{
    const auto& [row, compiler] = GetParam();
    const RunResult result = compile_and_run(compiler, as_source_for(compiler, row.assignment), row.inputs);
    EXPECT_EQ(result.outcome, RunOutcome::finished) << result.message;
    EXPECT_EQ(result.values, row.expected) << row.assignment << ": " << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Arithmetic, EachCompiler,
                         testing::Combine(testing::ValuesIn(arithmetic_cases),
                                          testing::Values("progcomp", "spacedcomp", "barecomp")));

TEST(Arithmetic, DivisionByZeroFaultsInEachCompilersCode)
{
    for (const char* compiler : {"progcomp", "spacedcomp", "barecomp"})
        for (const char* assignment : {"a:=1/0", "a:=b/(c-c)"}) {
            const RunResult result = compile_and_run(compiler, as_source_for(compiler, assignment));
            EXPECT_EQ(result.outcome, RunOutcome::division_fault) << compiler << " " << assignment;
        }
}

}  // namespace
