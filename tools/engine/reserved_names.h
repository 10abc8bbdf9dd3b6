#pragma once

#include <string_view>

// True for a name that nasm takes as a register, an operand size, a prefix
// or another word that changes what an operand means, so that the listing's
// MOV AX,[NAME] would not read a variable.
bool is_reserved_name(std::string_view name);
