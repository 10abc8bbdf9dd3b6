// The shipped examples compile to the listings shipped beside them.

#include <gtest/gtest.h>

#include <filesystem>

#include "case_table.h"
#include "files.h"

namespace {

struct Example {
    std::string source;
    std::string compiler;
};

class ShippedExample : public testing::TestWithParam<Example> {};

TEST_P(ShippedExample, MatchesItsListing)
{
    const std::filesystem::path source = std::filesystem::path{EXAMPLES_DIR} / GetParam().source;
    // The listing is the source's neighbour: countdown.pas is held to countdown.lst. The change is
    // made on a copy because replace_extension alters the path it is called on.
    const std::string expected = file_bytes(std::filesystem::path{source}.replace_extension(".lst"));
    // An empty expected text would let a compiler that writes nothing pass, so the test stops here
    // before running one.
    ASSERT_FALSE(expected.empty());
    const ProgramRun run = run_program(compiler_path(GetParam().compiler), file_bytes(source));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output == expected) << describe_difference(expected, run.output);
}

INSTANTIATE_TEST_SUITE_P(Examples, ShippedExample,
                         testing::Values(Example{"countdown.pas", "progcomp"}, Example{"classify.pas", "progcomp"},
                                         Example{"sum.pas", "progcomp"}, Example{"factorial.pas", "progcomp"},
                                         Example{"gcd.pas", "progcomp"}, Example{"frame.txt", "spacedcomp"},
                                         Example{"parabola.txt", "barecomp"}),
                         [](const testing::TestParamInfo<Example>& example) {
                             // The stem alone names the test, so two examples that differ just in
                             // their extension would clash.
                             return std::filesystem::path{example.param.source}.stem().string();
                         });

}  // namespace
