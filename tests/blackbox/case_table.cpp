#include "case_table.h"

#include <algorithm>
#include <cstdio>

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

namespace {

std::string escaped(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127 && byte != '\\') {
            text += c;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            text += code;
        }
    }
    return text;
}

}  // namespace

std::string describe_difference(std::string_view expected, std::string_view actual)
{
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const auto offset = static_cast<std::size_t>(mismatch.first - expected.begin());
    const std::size_t from = offset < 40 ? 0 : offset - 40;
    return "first difference at byte " + std::to_string(offset) + "\n  expected: ..." +
           escaped(expected.substr(std::min(from, expected.size()), 120)) + "\n  actual:   ..." +
           escaped(actual.substr(std::min(from, actual.size()), 120));
}

void expect_run(const ProgramCase& c, const RunSetup& setup)
{
    const ProgramRun run = run_program(compiler_path(c.program), c.row.input, setup);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.row.status);
    EXPECT_TRUE(run.output == c.row.output) << describe_difference(c.row.output, run.output);
    EXPECT_EQ(run.errors, "");
}
