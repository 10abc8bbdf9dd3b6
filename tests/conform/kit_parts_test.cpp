// The kit's shrinking and its reading of a learner's layout, linked.

#include <gtest/gtest.h>

#include "failure_cause.h"
#include "layout.h"
#include "shrink.h"

namespace {

TEST(Shrink, KeepsOnlyWhatTheFailureNeeds)
{
    // Counts calls to the predicate, so that the test bounds the cost of shrinking as well as its
    // result.
    std::size_t tries = 0;
    const auto needs_a_then_b = [&](const std::string& text) {
        ++tries;
        const std::size_t a = text.find('a');
        // The search for b starts at the a, so order matters: a text with only "ba" in it does not
        // count as failing.
        return a != std::string::npos && text.find('b', a) != std::string::npos;
    };
    // An a with a b somewhere after it is enough to fail, so "ab" is the smallest failing text. It
    // has no line end, so dropping whole lines is not enough: the cut must go on inside "xa" and
    // "zzbz" and join what is left.
    EXPECT_EQ(shrunk("xx\nxa\nyy\nzzbz\nqq\n", needs_a_then_b, 1000), "ab");
    EXPECT_LT(tries, 100u);
}

TEST(Shrink, StopsAtItsBudgetWithTheSmallestFound)
{
    const auto has_a = [](const std::string& text) { return text.find('a') != std::string::npos; };
    const std::string source(200, 'x');
    const std::string with_a = source + "a" + source;
    const std::string result = shrunk(with_a, has_a, 3);
    // Three tries need not reach the single a among 400 x's. What must hold on an early stop is
    // that the text got smaller and still fails.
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
    // 21 is the first depth past 20. Stepping down from 46 one at a time would take some 25 tries;
    // halving the 45 depths below it takes at most 6.
    EXPECT_EQ(shrunk_depth(46, fails_past_20, std::chrono::steady_clock::time_point::max()), 21);
    EXPECT_LE(tries, 6u);
    // The deadline has already come, so no smaller depth is shown to fail and the starting depth
    // is given back.
    EXPECT_EQ(shrunk_depth(46, fails_past_20, std::chrono::steady_clock::now()), 46);
}

BoundedRun exited_with(std::string output)
{
    BoundedRun run;
    run.output = std::move(output);
    run.status = 0;
    return run;
}

TEST(Cause, NamesAndNumbersArePlaceholdersAndAnErrorWhereWeGoOnIsItsMessage)
{
    // Only the variable's name is replaced: the instruction, the register, the blanks and the line
    // end stay.
    EXPECT_EQ(with_placeholders("\tMOV   AX,[COUNT]\r\n"), "\tMOV   AX,[name]\r\n");
    EXPECT_EQ(with_placeholders("\t; PROGRAM TEST\r\n"), "\t; PROGRAM name\r\n");
    EXPECT_EQ(with_placeholders("\tJNZ   L12\r\n"), "\tJNZ   L#\r\n");

    const RunFailure output{FailureKind::output, 0, ""};
    const std::string start = "\t; PROGRAM NONAME\r\n";
    const auto cause = [&](const std::string& ours, const std::string& theirs) {
        return cause_of(output, exited_with(start + ours), exited_with(start + theirs), false);
    };
    const std::string then_expected = "\r\n\aError: 'THEN' Expected.\r\n";
    // Where the expected listing stops with an error and ours goes on, our next instruction is
    // chance: MOV and OR must give one cause. The next check shows that the message itself still
    // tells causes apart.
    EXPECT_EQ(cause("\tMOV   AX,[A]\r\n", then_expected), cause("\tOR    AX,AX\r\n", then_expected));
    EXPECT_NE(cause("\tMOV   AX,[A]\r\n", then_expected), cause("\tMOV   AX,[A]\r\n", "\r\n\aError: 'DO' Expected.\r\n"));
    // X and Y become the same placeholder, so BX against CX is one cause in both programs.
    // Registers are not replaced, so CX and DX below give two.
    EXPECT_EQ(cause("\tPOP   BX\r\n\tMOV   [X],AX\r\n", "\tPOP   CX\r\n\tMOV   [X],AX\r\n"),
              cause("\tPOP   BX\r\n\tMOV   [Y],AX\r\n", "\tPOP   CX\r\n\tMOV   [Y],AX\r\n"));
    EXPECT_NE(cause("\tPOP   BX\r\n", "\tPOP   CX\r\n"), cause("\tPOP   BX\r\n", "\tPOP   DX\r\n"));
}

TEST(Layout, IndentationBlanksAfterTheInstructionAndLineEndsAreOurs)
{
    // The instruction is padded to six columns, so PUSH gets two blanks and MOV three. The label
    // loses its indentation, the empty line goes, and the last line gains the line end it lacked.
    // The blank after PROGRAM stays.
    EXPECT_EQ(in_our_layout("    ; PROGRAM \n  L0:  \n\n MOV AX,[A]\r\n\tPUSH\tAX\n  INT 21h"),
              "\t; PROGRAM \r\nL0:\r\n\tMOV   AX,[A]\r\n\tPUSH  AX\r\n\tINT   21h\r\n");
    // The operands are kept as written.
    EXPECT_EQ(in_our_layout("\tMOV   AX, [A]\r\n"), "\tMOV   AX, [A]\r\n");
}

}  // namespace
