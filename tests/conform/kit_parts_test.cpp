// The kit's shrinking and its reading of a learner's layout, linked.

#include <gtest/gtest.h>

#include "layout.h"
#include "shrink.h"

namespace {

TEST(Shrink, KeepsOnlyWhatTheFailureNeeds)
{
    std::size_t tries = 0;
    const auto needs_a_then_b = [&](const std::string& text) {
        ++tries;
        const std::size_t a = text.find('a');
        return a != std::string::npos && text.find('b', a) != std::string::npos;
    };
    EXPECT_EQ(shrunk("xx\nxa\nyy\nzzbz\nqq\n", needs_a_then_b, 1000), "ab");
    EXPECT_LT(tries, 100u);
}

TEST(Shrink, StopsAtItsBudgetWithTheSmallestFound)
{
    const auto has_a = [](const std::string& text) { return text.find('a') != std::string::npos; };
    const std::string source(200, 'x');
    const std::string with_a = source + "a" + source;
    const std::string result = shrunk(with_a, has_a, 3);
    EXPECT_LT(result.size(), with_a.size());
    EXPECT_NE(result.find('a'), std::string::npos);
}

TEST(Shrink, DepthByHalvingToTheFirstThatFailsWithinItsTime)
{
    std::size_t tries = 0;
    const auto fails_past_20 = [&](int depth) {
        ++tries;
        return depth > 20;
    };
    EXPECT_EQ(shrunk_depth(46, fails_past_20, std::chrono::steady_clock::time_point::max()), 21);
    EXPECT_LE(tries, 6u);
    EXPECT_EQ(shrunk_depth(46, fails_past_20, std::chrono::steady_clock::now()), 46);
}

TEST(Layout, IndentationBlanksAfterTheInstructionAndLineEndsAreOurs)
{
    EXPECT_EQ(in_our_layout("    ; PROGRAM \n  L0:  \n\n MOV AX,[A]\r\n\tPUSH\tAX\n  INT 21h"),
              "\t; PROGRAM \r\nL0:\r\n\tMOV   AX,[A]\r\n\tPUSH  AX\r\n\tINT   21h\r\n");
    // The operands are kept as written.
    EXPECT_EQ(in_our_layout("\tMOV   AX, [A]\r\n"), "\tMOV   AX, [A]\r\n");
}

}  // namespace
