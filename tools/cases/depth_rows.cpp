// The depth rows, built in code: each row's input and listing at any depth.

#include "depth_rows.h"

#include "source_text.h"
#include "template_bytes.h"

namespace {

// Parentheses add nothing to the listing, so rows built with them expect the same code at any
// depth.
std::string parentheses(std::string_view around, int depth)
{
    return repeated("(", depth) + std::string{around} + repeated(")", depth);
}

std::string nested_ifs(int depth)
{
    return repeated("IF a THEN ", depth) + "x:=1;";
}

// Level k owns the label numbers 3k to 3k+2: its test branches to 3k when false and uses 3k+2 as
// the skip label. Depth 2 uses 0 and 2, then 3 and 5; if_tails places the numbers left out.
std::string if_heads(int depth)
{
    std::string code;
    for (int k = 0; k < depth; ++k) code += load("A") + branch_false(label_name(3 * k), label_name(3 * k + 2));
    return code;
}

// Closes the innermost IF first: depth 2 places 3, 4, 0, 1. Without an ELSE part, the false label
// and the end label stand side by side.
std::string if_tails(int depth)
{
    std::string code;
    for (int k = depth - 1; k >= 0; --k) code += label(label_name(3 * k)) + label(label_name(3 * k + 1));
    return code;
}

std::string nested_whiles(int depth)
{
    return repeated("WHILE a DO ", depth) + "x:=1;";
}

// Again three labels a level, but 3k marks the loop start, before the test, 3k+1 is the way out
// and 3k+2 the skip label.
std::string while_heads(int depth)
{
    std::string code;
    for (int k = 0; k < depth; ++k) code += label(label_name(3 * k)) + load("A") + branch_false(label_name(3 * k + 1), label_name(3 * k + 2));
    return code;
}

// From the innermost loop outwards, each jumps back to its test and then places its exit label,
// where the false branch lands.
std::string while_tails(int depth)
{
    std::string code;
    for (int k = depth - 1; k >= 0; --k) code += jump(label_name(3 * k)) + label(label_name(3 * k + 1));
    return code;
}

std::string nested_repeats(int depth)
{
    return repeated("REPEAT ", depth) + "x:=1; " + repeated("UNTIL a; ", depth);
}

// Only the start label is made before the body, so level k has number k rather than 3k.
std::string repeat_heads(int depth)
{
    std::string code;
    for (int k = 0; k < depth; ++k) code += label(label_name(k));
    return code;
}

// The skip labels are made innermost first, after all the loop labels.
std::string repeat_tails(int depth)
{
    // At depth 2 the inner test goes back to label 1 with skip label 2, the outer to label 0 with
    // skip label 3.
    std::string code;
    for (int k = depth - 1; k >= 0; --k) code += load("A") + branch_false(label_name(k), label_name(depth + (depth - 1 - k)));
    return code;
}

const std::string assign_one = load_constant(1) + store("X");

}  // namespace

// The limits are exact for each compiler and form, so a change in stack use per level shows up as
// a failing row.
std::vector<DepthRow> depth_rows()
{
    std::vector<DepthRow> rows;
    for (const std::string compiler : {"spacedcomp", "barecomp"}) {
        // The stop comes before any code is written, so nothing is expected ahead of it.
        rows.push_back({"number", compiler, 233, [](int d) { return "a:=" + parentheses("1", d); },
                        [](int) { return load_constant(1) + store("A"); }, [](int) { return std::string{}; }});
        rows.push_back({"name", compiler, 230, [](int d) { return "a:=" + parentheses("x", d); },
                        [](int) { return load("X") + store("A"); }, [](int) { return std::string{}; }});
    }
    // The inner lambdas capture this by value, since they are called after depth_rows has
    // returned.
    const auto whole = [](const std::string& code) { return comment_line() + code + exit_sequence(); };
    rows.push_back({"number", "progcomp", 228, [](int d) { return program("x:=" + parentheses("1", d) + ";"); },
                    [=](int) { return whole(assign_one); }, [](int) { return comment_line(); }});
    rows.push_back({"name", "progcomp", 225, [](int d) { return program("x:=" + parentheses("y", d) + ";"); },
                    [=](int) { return whole(load("Y") + store("X")); }, [](int) { return comment_line(); }});
    rows.push_back({"empty_blocks", "progcomp", 60,
                    [](int d) { return program(repeated("BEGIN ", d) + repeated("END; ", d)); },
                    [=](int) { return whole(""); }, [](int) { return comment_line(); }});
    // One level fewer than empty blocks, as the assignment needs stack too. The stop falls between
    // loading the 1 and storing it.
    rows.push_back({"blocks_with_assignment", "progcomp", 59,
                    [](int d) { return program(repeated("BEGIN ", d) + "x:=1; " + repeated("END; ", d)); },
                    [=](int) { return whole(assign_one); }, [](int) { return comment_line() + load_constant(1); }});
    // Every head is already written when the stop comes; the tails and the store are not.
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
