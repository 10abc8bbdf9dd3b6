#pragma once

#include <cstdint>
#include <map>
#include <optional>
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

// Every source given to nasm starts so: 16-bit 8086 code at 100h.
inline constexpr std::string_view source_head = "BITS 16\nCPU 8086\nORG 100h\n";
inline constexpr int source_head_lines = 3;

// A variable's data word as a source line. The label is written escaped
// ($ORG:), so that a name nasm also knows as a directive or a macro still
// labels the word that [ORG] in the listing reads.
std::string data_word(std::string_view name, std::uint16_t value);

struct NasmOutput {
    std::string image;          // the flat binary
    std::string listing_file;   // nasm's listing of the source
};

// Assembles the source with nasm in a private directory. The source's
// listing lines start after its first head_lines lines: nasm's first message
// names its line as the listing's. The message of the assembler's refusal
// otherwise; throws std::runtime_error when the source cannot be written
// or nasm does not run to its end (see run_nasm).
std::variant<NasmOutput, std::string> assemble_source(std::string_view source, int head_lines,
                                                      std::size_t listing_lines, const AssemblerWatch& watch);

// A row of nasm's listing file that made bytes: the source line's number
// and the bytes' offset from the start of the image, in eight hex digits.
struct ListedBytes {
    int source_line;
    std::size_t offset;
};
std::optional<ListedBytes> listed_bytes(const std::string& row);

// The offset of each listing line that made bytes -> its 1-based number,
// read from nasm's listing of a source as assemble_source takes it.
std::map<std::uint16_t, int> instruction_lines(const std::string& listing_file, int head_lines,
                                               std::size_t listing_lines);

// Wraps the lines for nasm (the source head, the lines as they stand, then
// one zero word per variable) and assembles them, as assemble_source does.
std::variant<Assembly, std::string> assemble(const std::vector<std::string_view>& lines,
                                             const std::set<std::string>& variables, const AssemblerWatch& watch);
