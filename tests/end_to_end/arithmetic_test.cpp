// One assignment compiled by each of the three compilers, run, and its
// final values held against values worked out by hand.

#include <gtest/gtest.h>

#include <tuple>

#include "hand_valued_cases.h"

namespace {

// Each parameter pairs a row of hand-worked values with one compiler's name, so a failure points
// at that pair alone.
class EachCompiler : public testing::TestWithParam<std::tuple<ArithmeticCase, std::string>> {};

TEST_P(EachCompiler, ComputesTheValuesWorkedOutByHand)
{
    const auto& [row, compiler] = GetParam();
    const RunResult result = compile_and_run(compiler, as_source_for(compiler, row.assignment), row.inputs);
    EXPECT_EQ(result.outcome, RunOutcome::finished) << result.message;
    // The whole map is compared, so a row's expected values must list its inputs as well as the
    // variable assigned.
    EXPECT_EQ(result.values, row.expected) << row.assignment << ": " << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Arithmetic, EachCompiler,
                         testing::Combine(testing::ValuesIn(arithmetic_cases),
                                          testing::Values("progcomp", "spacedcomp", "barecomp")));

TEST(Arithmetic, DivisionByZeroFaultsInEachCompilersCode)
{
    for (const char* compiler : {"progcomp", "spacedcomp", "barecomp"})
        for (const char* assignment : division_by_zero_assignments) {
            // No inputs are passed, and a variable without one starts at 0, so a divisor that is a
            // variable faults as a literal 0 does.
            const RunResult result = compile_and_run(compiler, as_source_for(compiler, assignment));
            EXPECT_EQ(result.outcome, RunOutcome::division_fault) << compiler << " " << assignment;
        }
}

}  // namespace
