#pragma once

#include <string_view>

// True for a name that nasm takes as a register, an operand size, a prefix,
// a directive or a standard macro, so that MOV AX,[NAME] or the data word
// NAME: DW 0 would not assemble as a variable.
bool is_reserved_name(std::string_view name);
