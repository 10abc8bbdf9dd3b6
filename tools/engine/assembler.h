#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assembler_watch.h"

// The image nasm made of a listing, with what the machine needs to run it.
// Offsets count from the start of the segment: the code starts at 100h.
struct Assembly {
    std::string image;                               // the bytes from offset 100h on
    std::uint16_t code_end = 0;                      // the offset just after the listing's code
    std::map<std::string, std::uint16_t> variable_at;
    std::map<std::uint16_t, int> line_at;            // offset of an instruction -> its listing line
};

inline constexpr std::uint16_t code_start = 0x100;
// The code and its variables share one 64K segment, from code_start on.
inline constexpr std::size_t segment_room = 0x10000 - code_start;

// Wraps the lines for nasm (16-bit 8086 code at 100h, the lines as they
// stand, then one zero word per variable, labelled with its name) and
// assembles them in a private directory. The message of the assembler's
// refusal otherwise; throws std::runtime_error when nasm does not run to
// its end (see run_nasm).
std::variant<Assembly, std::string> assemble(const std::vector<std::string_view>& lines,
                                             const std::set<std::string>& variables, const AssemblerWatch& watch);
