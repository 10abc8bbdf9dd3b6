#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "child_wait.h"

// The image nasm made of a listing, with what the machine needs to run it.
// Offsets count from the start of the segment: the code starts at 100h.
struct Assembly {
    std::string image;                               // the bytes from offset 100h on
    std::uint16_t code_end = 0;                      // the offset just after the listing's code
    std::map<std::string, std::uint16_t> variable_at;
    std::map<std::uint16_t, int> line_at;            // offset of an instruction -> its listing line
};

inline constexpr std::uint16_t code_start = 0x100;

// Wraps the lines for nasm (16-bit 8086 code at 100h, the lines as they
// stand, then one zero word per variable, labelled with its name) and
// assembles them in a private directory, nasm under the watch. The message
// of a failure otherwise.
std::variant<Assembly, std::string> assemble(const std::vector<std::string_view>& lines,
                                             const std::set<std::string>& variables, const ChildWatch& watch);
