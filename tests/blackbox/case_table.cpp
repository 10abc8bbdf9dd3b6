#include "case_table.h"

#include <algorithm>
#include <cctype>

std::vector<ProgramCase> expand(const std::vector<Case>& table)
{
    std::vector<ProgramCase> cases;
    for (const Case& row : table) {
        if (row.programs & spaced) cases.push_back({"spacedcomp", row});
        if (row.programs & bare) cases.push_back({"barecomp", row});
        if (row.programs & prog) cases.push_back({"progcomp", row});
    }
    return cases;
}

std::string test_name(const testing::TestParamInfo<ProgramCase>& info)
{
    std::string name = info.param.program + "_" + info.param.row.name;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

void expect_run(const ProgramCase& c, const RunSetup& setup)
{
    const ProgramRun run = run_program(compiler_path(c.program), c.row.input, setup);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.row.status);
    EXPECT_TRUE(run.output == c.row.output) << describe_difference(c.row.output, run.output);
    EXPECT_EQ(run.errors, "");
}
