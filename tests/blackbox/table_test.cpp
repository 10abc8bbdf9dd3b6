// The tables of exact listings, each row run as the bytes a user pipes in.

#include "case_table.h"

namespace {

class Assignment : public testing::TestWithParam<ProgramCase> {};

TEST_P(Assignment, WritesExactListing)
{
    expect_run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Assignment, testing::ValuesIn(assignment_cases()), test_name);

class Program : public testing::TestWithParam<ProgramCase> {};

TEST_P(Program, WritesExactListing)
{
    expect_run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Program, testing::ValuesIn(program_cases()), test_name);

}  // namespace
