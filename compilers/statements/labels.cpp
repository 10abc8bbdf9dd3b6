#include "labels.h"

#include <charconv>

#include "listing.h"
#include "stack_budget.h"

// Flattened like the code templates: the line writers inline into each.

[[gnu::flatten]] Text new_label()
{
    Frame frame{returns_text, 2 * text_temporary};  // the number as a text, and "L" joined to it
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, label_counter).ptr;
    ++label_counter;
    return joined("L", std::string_view{digits, static_cast<std::size_t>(end - digits)});
}

[[gnu::flatten]] void place_label(std::string_view label)
{
    Frame frame{passes_text, text_copy};
    write_label_line(label);
}

[[gnu::flatten]] void gen_jump(std::string_view label)
{
    Frame frame{passes_text, text_copy + text_temporary};  // the instruction
    write_instruction(joined("JMP   ", label).view());
}

// A conditional jump over an unconditional one: the 8086's conditional
// jumps reach only 127 bytes, the unconditional one anywhere.
[[gnu::flatten]] void gen_branch_false(std::string_view target)
{
    // The skip label, and one instruction or returned label at a time.
    Frame frame{passes_text, text_copy + text_variable + text_temporary};
    const Text skip = new_label();
    write_instruction("OR    AX,AX");
    write_instruction(joined("JNZ   ", skip).view());
    write_instruction(joined("JMP   ", target).view());
    place_label(skip);
}
