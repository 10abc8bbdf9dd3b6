// The limits: nesting depth against the 65520-byte stack, the 255-character
// text, and the 16-bit label counter.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "case_table.h"
#include "template_bytes.h"

namespace {

std::string repeated(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

std::string program(std::string_view statements)
{
    return "BEGIN " + std::string{statements} + " END.\n";
}

std::string l(int number)
{
    return "L" + std::to_string(number);
}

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

// Depth d compiles and depth d + 1 makes stop 202 after the lines written so far.
struct DepthRow {
    std::string name;
    std::string compiler;
    int deepest;
    std::function<std::string(int)> input;
    std::function<std::string(int)> listing;      // the whole listing at a depth that compiles
    std::function<std::string(int)> before_stop;  // what stands before the stop one level deeper
};

std::string parentheses(std::string_view around, int depth)
{
    return repeated("(", depth) + std::string{around} + repeated(")", depth);
}

std::string nested_ifs(int depth)
{
    return repeated("IF a THEN ", depth) + "x:=1;";
}

std::string if_heads(int depth)
{
    std::string code;
    for (int k = 0; k < depth; ++k) code += load("A") + branch_false(l(3 * k), l(3 * k + 2));
    return code;
}

std::string if_tails(int depth)
{
    std::string code;
    for (int k = depth - 1; k >= 0; --k) code += label(l(3 * k)) + label(l(3 * k + 1));
    return code;
}

std::string nested_whiles(int depth)
{
    return repeated("WHILE a DO ", depth) + "x:=1;";
}

std::string while_heads(int depth)
{
    std::string code;
    for (int k = 0; k < depth; ++k) code += label(l(3 * k)) + load("A") + branch_false(l(3 * k + 1), l(3 * k + 2));
    return code;
}

std::string while_tails(int depth)
{
    std::string code;
    for (int k = depth - 1; k >= 0; --k) code += jump(l(3 * k)) + label(l(3 * k + 1));
    return code;
}

std::string nested_repeats(int depth)
{
    return repeated("REPEAT ", depth) + "x:=1; " + repeated("UNTIL a; ", depth);
}

std::string repeat_heads(int depth)
{
    std::string code;
    for (int k = 0; k < depth; ++k) code += label(l(k));
    return code;
}

// The skip labels are made innermost first, after all the loop labels.
std::string repeat_tails(int depth)
{
    std::string code;
    for (int k = depth - 1; k >= 0; --k) code += load("A") + branch_false(l(k), l(depth + (depth - 1 - k)));
    return code;
}

const std::string assign_one = load_constant(1) + store("X");

std::vector<DepthRow> depth_rows()
{
    std::vector<DepthRow> rows;
    for (const std::string compiler : {"spacedcomp", "barecomp"}) {
        rows.push_back({"number", compiler, 233, [](int d) { return "a:=" + parentheses("1", d); },
                        [](int) { return load_constant(1) + store("A"); }, [](int) { return std::string{}; }});
        rows.push_back({"name", compiler, 230, [](int d) { return "a:=" + parentheses("x", d); },
                        [](int) { return load("X") + store("A"); }, [](int) { return std::string{}; }});
    }
    const auto whole = [](const std::string& code) { return comment_line() + code + exit_sequence(); };
    rows.push_back({"number", "progcomp", 228, [](int d) { return program("x:=" + parentheses("1", d) + ";"); },
                    [=](int) { return whole(assign_one); }, [](int) { return comment_line(); }});
    rows.push_back({"name", "progcomp", 225, [](int d) { return program("x:=" + parentheses("y", d) + ";"); },
                    [=](int) { return whole(load("Y") + store("X")); }, [](int) { return comment_line(); }});
    rows.push_back({"empty_blocks", "progcomp", 60,
                    [](int d) { return program(repeated("BEGIN ", d) + repeated("END; ", d)); },
                    [=](int) { return whole(""); }, [](int) { return comment_line(); }});
    rows.push_back({"blocks_with_assignment", "progcomp", 59,
                    [](int d) { return program(repeated("BEGIN ", d) + "x:=1; " + repeated("END; ", d)); },
                    [=](int) { return whole(assign_one); }, [](int) { return comment_line() + load_constant(1); }});
    rows.push_back({"ifs", "progcomp", 47, [](int d) { return program(nested_ifs(d)); },
                    [=](int d) { return whole(if_heads(d) + assign_one + if_tails(d)); },
                    [](int d) { return comment_line() + if_heads(d) + load_constant(1); }});
    rows.push_back({"whiles", "progcomp", 47, [](int d) { return program(nested_whiles(d)); },
                    [=](int d) { return whole(while_heads(d) + assign_one + while_tails(d)); },
                    [](int d) { return comment_line() + while_heads(d) + load_constant(1); }});
    rows.push_back({"repeats", "progcomp", 47, [](int d) { return program(nested_repeats(d)); },
                    [=](int d) { return whole(repeat_heads(d) + assign_one + repeat_tails(d)); },
                    [](int d) { return comment_line() + repeat_heads(d) + load_constant(1); }});
    return rows;
}

class Depth : public testing::TestWithParam<DepthRow> {};

TEST_P(Depth, DeepestCompilesOneMoreStops)
{
    const DepthRow& row = GetParam();
    expect_listing(row.compiler, row.input(row.deepest - 1), row.listing(row.deepest - 1));
    expect_listing(row.compiler, row.input(row.deepest), row.listing(row.deepest));
    expect_stack_stop(row.compiler, row.input(row.deepest + 1), row.before_stop(row.deepest + 1));
}

INSTANTIATE_TEST_SUITE_P(Rows, Depth, testing::ValuesIn(depth_rows()),
                         [](const testing::TestParamInfo<DepthRow>& row_info) {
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
    expect_listing("barecomp", "a:=" + name + "+1",
                   instr("MOV   AX,[" + std::string(245, 'Q')) + push + load_constant(1) + pop_add + store("A"));
}

TEST(Truncation, CommentLineKeepsItsFirst255Characters)
{
    const std::string fits(245, 'N');
    expect_listing("progcomp", "PROGRAM " + fits + "; BEGIN END.\n", comment_line(fits) + exit_sequence());
    expect_listing("progcomp", "PROGRAM " + fits + "n; BEGIN END.\n", comment_line(fits) + exit_sequence());
}

// REPEAT UNTIL a; makes two labels: 32768 of them use up L0 to L65535.
TEST(Labels, CounterWrapsAfter65536Labels)
{
    const int loops = 32768;
    std::string listing;
    for (int k = 0; k < loops; ++k) listing += label(l(2 * k)) + load("A") + branch_false(l(2 * k), l(2 * k + 1));
    listing += label("L0") + load("A") + branch_false("L0", "L1");
    expect_listing("progcomp", program(repeated("REPEAT UNTIL a; ", loops + 1)),
                   comment_line() + listing + exit_sequence());
}

}  // namespace
