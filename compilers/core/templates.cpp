#include "templates.h"

#include "listing.h"
#include "stack_budget.h"
#include "text.h"

// Each template is flattened: the line writers, frames included, inline into
// it at link time, so a literal text is stored without a call.

[[gnu::flatten]] void gen_clear()
{
    Frame frame{0, 0};
    write_instruction("XOR   AX,AX");
}

[[gnu::flatten]] void gen_load_constant(std::int16_t n)
{
    Frame frame{passes_integer, 0};
    write_indented("MOV   AX,");
    end_line_with_number(n);
}

// The instruction is one text before it is written, so a long name cuts it
// at 255 characters, closing bracket and all.
[[gnu::flatten]] void gen_load_variable(std::string_view name)
{
    Frame frame{passes_text, text_copy + text_temporary};  // the instruction
    write_instruction(joined("MOV   AX,[", name, "]").view());
}

[[gnu::flatten]] void gen_push()
{
    Frame frame{0, 0};
    write_instruction("PUSH  AX");
}

[[gnu::flatten]] void gen_pop_add()
{
    Frame frame{0, 0};
    write_instruction("POP   BX");
    write_instruction("ADD   AX,BX");
}

// Left operand from the stack, right one in AX: left minus right.
[[gnu::flatten]] void gen_pop_subtract()
{
    Frame frame{0, 0};
    write_instruction("POP   BX");
    write_instruction("SUB   BX,AX");
    write_instruction("MOV   AX,BX");
}

[[gnu::flatten]] void gen_pop_multiply()
{
    Frame frame{0, 0};
    write_instruction("POP   BX");
    write_instruction("MUL   BX");
}

// Left divided by right, unsigned.
[[gnu::flatten]] void gen_pop_divide()
{
    Frame frame{0, 0};
    write_instruction("MOV   BX,AX");
    write_instruction("XOR   DX,DX");
    write_instruction("POP   AX");
    write_instruction("DIV   BX");
}

[[gnu::flatten]] void gen_store(std::string_view name)
{
    Frame frame{passes_text, text_copy + text_temporary};  // the instruction
    write_instruction(joined("MOV   [", name, "],AX").view());
}
