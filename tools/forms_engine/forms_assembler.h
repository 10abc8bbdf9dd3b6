#pragma once

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assembler.h"

// Assembles exactly the lines the compilers write, with the bytes, the
// offsets and the jump sizes nasm gives them in the source the engine hands
// it (16-bit 8086 code at 100h, then one zero word per variable), and the
// same messages for what nasm refuses among them: a label never defined and
// one defined again elsewhere. Any other line is refused.
std::variant<Assembly, std::string> assemble_forms(const std::vector<std::string_view>& lines,
                                                   const std::set<std::string>& variables);
