#pragma once

#include <cstdint>
#include <functional>
#include <map>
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

// The code alone, from `base`: its bytes and the offset of each line that
// made some. The variables' words lie where place_variables puts them, told
// the offset just after the code once every jump is sized. With
// exit_jumps_to_end the exit call is a JMP to that offset instead, short or
// near as nasm makes it.
struct FormsCode {
    std::string bytes;
    std::map<std::uint16_t, int> line_at;
};
using VariablePlacer = std::function<std::map<std::string, std::uint16_t>(std::size_t code_end)>;
std::variant<FormsCode, std::string> assemble_code(const std::vector<std::string_view>& lines,
                                                   const std::set<std::string>& variables, std::size_t base,
                                                   bool exit_jumps_to_end, const VariablePlacer& place_variables);
