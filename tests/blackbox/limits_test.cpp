// The limits: nesting depth against the 65520-byte stack, the 255-character
// text, and the 16-bit label counter.

#include <gtest/gtest.h>

#include <string>

#include "case_table.h"
#include "depth_rows.h"
#include "source_text.h"
#include "template_bytes.h"

namespace {

// The output must be the listing so far and then the runtime stop. The ending is checked on the
// whole output and then cut off, so that the rest can be compared byte for byte.
void expect_stack_stop(const std::string& compiler, const std::string& input, const std::string& listing_before)
{
    const ProgramRun run = run_program(compiler_path(compiler), input);
    EXPECT_EQ(run.status, 202);
    EXPECT_TRUE(ends_with_runtime_stop(run.output, 202)) << describe_difference(listing_before, run.output);
    EXPECT_TRUE(without_runtime_stop(run.output) == listing_before)
        << describe_difference(listing_before, without_runtime_stop(run.output));
}

void expect_listing(const std::string& compiler, const std::string& input, const std::string& listing)
{
    const ProgramRun run = run_program(compiler_path(compiler), input);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output == listing) << describe_difference(listing, run.output);
}

class Depth : public testing::TestWithParam<DepthRow> {};

TEST_P(Depth, DeepestCompilesOneMoreStops)
{
    const DepthRow& row = GetParam();
    // Neighbouring depths pin the limit from both sides: with a deepest of 10, depths 9 and 10
    // must compile and 11 must stop. A limit that moves either way fails the test.
    expect_listing(row.compiler, row.input(row.deepest - 1), row.listing(row.deepest - 1));
    expect_listing(row.compiler, row.input(row.deepest), row.listing(row.deepest));
    expect_stack_stop(row.compiler, row.input(row.deepest + 1), row.before_stop(row.deepest + 1));
}

INSTANTIATE_TEST_SUITE_P(Rows, Depth, testing::ValuesIn(depth_rows()),
                         [](const testing::TestParamInfo<DepthRow>& row_info) {
                             // Nothing is replaced here as test_name does, so a row's compiler and
                             // name must already be letters, digits and underscores, and differ as
                             // a pair.
                             return row_info.param.compiler + "_" + row_info.param.name;
                         });

// An instruction is one text of at most 255 characters before it is written.
struct TruncationRow {
    int letters;
    std::string load_text;
    std::string store_text;
};

TEST(Truncation, LongNamesCutTheInstructionTextAt255)
{
    const auto letters = [](int n) { return std::string(static_cast<std::size_t>(n), 'Q'); };
    // "MOV   AX,[" takes 10 characters and "MOV   [" takes 7. With 244 letters both texts are
    // exactly 255 long: 10 + 244 + 1 and 7 + 244 + 4. Each further letter pushes one character off
    // the end, until the name itself is cut, at 245 letters in the load and 248 in the store.
    const std::vector<TruncationRow> rows = {
        {244, "MOV   AX,[" + letters(244) + "]", "MOV   [" + letters(244) + "],AX"},
        {245, "MOV   AX,[" + letters(245), "MOV   [" + letters(245) + "],A"},
        {246, "MOV   AX,[" + letters(245), "MOV   [" + letters(246) + "],"},
        {247, "MOV   AX,[" + letters(245), "MOV   [" + letters(247) + "]"},
        {248, "MOV   AX,[" + letters(245), "MOV   [" + letters(248)},
        {300, "MOV   AX,[" + letters(245), "MOV   [" + letters(248)},
    };
    for (const TruncationRow& row : rows) {
        SCOPED_TRACE(row.letters);
        // The source has small letters and the expected texts capitals, so the rows also hold the
        // compilers to folding names.
        const std::string name = std::string(static_cast<std::size_t>(row.letters), 'q');
        for (const std::string compiler : {"spacedcomp", "barecomp"})
            expect_listing(compiler, name + ":=" + name, instr(row.load_text) + instr(row.store_text));
        expect_listing("progcomp", program(name + ":=" + name + ";"),
                       comment_line() + instr(row.load_text) + instr(row.store_text) + exit_sequence());
    }
}

TEST(Truncation, LettersPastTheKeptOnesAreConsumed)
{
    const std::string name(300, 'q');
    // The "+1" still compiles, so the 55 letters past the 245 kept ones were read as part of the
    // name and not left over as source.
    expect_listing("barecomp", "a:=" + name + "+1",
                   instr("MOV   AX,[" + std::string(245, 'Q')) + push + load_constant(1) + pop_add + store("A"));
}

TEST(Truncation, CommentLineKeepsItsFirst255Characters)
{
    const std::string fits(245, 'N');
    expect_listing("progcomp", "PROGRAM " + fits + "; BEGIN END.\n", comment_line(fits) + exit_sequence());
    // The added n is the 246th letter and falls outside the kept text, so both sources give the
    // same listing.
    expect_listing("progcomp", "PROGRAM " + fits + "n; BEGIN END.\n", comment_line(fits) + exit_sequence());
}

// REPEAT UNTIL a; makes two labels: 32768 of them use up L0 to L65535.
TEST(Labels, CounterWrapsAfter65536Labels)
{
    const int loops = 32768;
    std::string listing;
    // Loop k takes labels 2k and 2k + 1, so the last one, k = 32767, takes L65534 and L65535.
    for (int k = 0; k < loops; ++k) listing += label(label_name(2 * k)) + load("A") + branch_false(label_name(2 * k), label_name(2 * k + 1));
    // One loop more would take 65536 and 65537, which wrap to L0 and L1. The repeated labels are
    // no error: the run must still end with status 0.
    listing += label("L0") + load("A") + branch_false("L0", "L1");
    expect_listing("progcomp", program(repeated("REPEAT UNTIL a; ", loops + 1)),
                   comment_line() + listing + exit_sequence());
}

}  // namespace
