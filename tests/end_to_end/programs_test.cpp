// progcomp programs that loop and branch, and the shipped examples, run with
// their final values held against values worked out by hand.

#include <gtest/gtest.h>

#include "hand_valued_cases.h"

namespace {

class Program : public testing::TestWithParam<ProgramCase> {};

TEST_P(Program, EndsWithTheValuesWorkedOutByHand)
{
    const ProgramCase& row = GetParam();
    const std::string source = source_of(row);
    ASSERT_FALSE(source.empty()) << row.source;
    const RunResult result = compile_and_run(row.compiler, source, row.inputs);
    EXPECT_EQ(result.outcome, RunOutcome::finished) << result.message;
    EXPECT_EQ(result.values, row.expected) << row.source << ": " << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Programs, Program, testing::ValuesIn(program_cases));

}  // namespace
