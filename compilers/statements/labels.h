#pragma once

#include <cstdint>
#include <string_view>

#include "text.h"

// Counts up from 0 by one per label made, wrapping from 65535 to 0.
inline std::uint16_t label_counter = 0;

// "L" and the counter's value; only then does the counter advance.
Text new_label();
// The label and ":" in column 0, without TAB.
void place_label(std::string_view label);
void gen_jump(std::string_view label);
// Jumps to the target when AX is zero (false), falls through otherwise.
void gen_branch_false(std::string_view target);
