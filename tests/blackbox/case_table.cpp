/*
 * Names each table row for gtest and runs it through its compiler, holding it to a normal end,
 * exact output and no error text.
 */
#include "case_table.h"

#include <algorithm>
#include <cctype>

std::string test_name(const testing::TestParamInfo<ProgramCase>& info)
{
    std::string name = info.param.program + "_" + info.param.name;
    // gtest takes letters, digits and underscores in a parameter's name, so "a-b" becomes "a_b".
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

void expect_run(const ProgramCase& c, const RunSetup& setup)
{
    const ProgramRun run = run_program(compiler_path(c.program), c.input, setup);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output == c.output) << describe_difference(c.output, run.output);
    EXPECT_EQ(run.errors, "");
}
