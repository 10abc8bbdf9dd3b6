#pragma once

#include <cstdint>

// Where every machine puts a listing: the code and the variables share one
// segment, as in a .COM file, from code_start on; the stack has a segment
// of its own, so no run of pushes can reach them, and starts at its top.
inline constexpr std::uint16_t program_segment = 0x1000;
inline constexpr std::uint16_t stack_segment = 0x2000;
inline constexpr std::uint16_t stack_top = 0xFFFE;
// The exit the listing calls: INT 21h with AH = 4Ch.
inline constexpr std::uint8_t dos_exit = 0x4C;
