/*
 * Turns listing lines into a 16-bit image by way of nasm, then works out where the code ends,
 * where each variable lies and which listing line made the bytes at each offset. The lines are
 * wrapped in a fixed head and trailing data words, nasm runs over them in a private directory, and
 * its binary and listing file are read back. Two agreements hold this together: the number of head
 * lines, which turns nasm's line numbers into the listing's, and the order of the variable set,
 * which fixes the order of the data words.
 */
#include "assembler.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "listing_lines.h"
#include "nasm_process.h"
#include "private_dir.h"

namespace {

// The data words must stay last and in the set's order: assemble finds the end of the code by
// counting two bytes per variable back from the end of the image, and hands out addresses in that
// same order.
std::string wrapped(const std::vector<std::string_view>& lines, const std::set<std::string>& variables)
{
    std::string source{source_head};
    for (const std::string_view line : lines) source.append(assembler_form(line)).append("\n");
    for (const std::string& name : variables) source.append(data_word(name, 0));
    return source;
}

std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream file{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

// nasm's first message, with its line of the wrapped source given as the
// listing's line: "nasm, listing line 5: error: symbol `L9' not defined".
std::string first_message(const std::string& messages, int head_lines, std::size_t listing_lines)
{
    // Without a newline, find gives npos and substr takes the whole text.
    std::string line = messages.substr(0, messages.find('\n'));
    const std::size_t file_end = line.find(".asm:");
    if (file_end == std::string::npos) return line.starts_with("nasm: ") ? line : "nasm: " + line;
    const char* number_start = line.data() + file_end + 5;
    int number = 0;
    const auto [number_end, error] = std::from_chars(number_start, line.data() + line.size(), number);
    // Reading *number_end is in bounds even when the digits end the line, because a std::string is
    // followed by a null character.
    if (error != std::errc{} || *number_end != ':') return "nasm: " + line.substr(file_end + 5);
    const std::string rest = line.substr(static_cast<std::size_t>(number_end - line.data()) + 1);
    const int listing_line = number - head_lines;
    // The line may belong to the head or to the text after the listing. Its number would mean
    // nothing to the reader, so it is left out.
    if (listing_line < 1 || static_cast<std::size_t>(listing_line) > listing_lines) return "nasm:" + rest;
    return "nasm, listing line " + std::to_string(listing_line) + ":" + rest;
}

}  // namespace

std::string data_word(std::string_view name, std::uint16_t value)
{
    return "$" + std::string{name} + ": DW " + std::to_string(value) + "\n";
}

std::variant<NasmOutput, std::string> assemble_source(std::string_view source, int head_lines,
                                                      std::size_t listing_lines, const AssemblerWatch& watch)
{
    const PrivateDir dir;
    {
        std::ofstream file{dir.path() / "program.asm", std::ios::binary};
        file << source;
        // Flushing brings a failed write to light here, before nasm is started; the enclosing
        // block then closes the file so that nasm finds all of it.
        if (!file.flush())
            throw std::runtime_error(std::string{"cannot write the assembler's source file: "} + std::strerror(errno));
    }
    const NasmRun nasm = run_nasm(dir.path(), watch);
    if (nasm.status != 0 && nasm.messages.empty())
        return "nasm: exited with status " + std::to_string(nasm.status) + " and no message";
    // Messages that come with status 0 are dropped: only the status decides whether the source was
    // refused.
    if (nasm.status != 0) return first_message(nasm.messages, head_lines, listing_lines);
    return NasmOutput{file_bytes(dir.path() / "program.bin"), file_bytes(dir.path() / "program.lst")};
}

std::optional<ListedBytes> listed_bytes(const std::string& row)
{
    std::istringstream fields{row};
    int number = 0;
    std::string offset;
    if (!(fields >> number >> offset) || offset.size() != 8) return std::nullopt;
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(offset.data(), offset.data() + offset.size(), value, 16);
    // The number must take up all eight characters; from_chars alone would accept a field that
    // merely begins with hex digits.
    if (error != std::errc{} || end != offset.data() + offset.size()) return std::nullopt;
    return ListedBytes{number, value};
}

std::map<std::uint16_t, int> instruction_lines(const std::string& listing_file, int head_lines,
                                               std::size_t listing_lines)
{
    std::map<std::uint16_t, int> line_at;
    std::istringstream file{listing_file};
    for (std::string row; std::getline(file, row);) {
        const std::optional<ListedBytes> listed = listed_bytes(row);
        if (!listed) continue;
        const int listing_line = listed->source_line - head_lines;
        if (listing_line < 1 || static_cast<std::size_t>(listing_line) > listing_lines) continue;
        line_at.emplace(static_cast<std::uint16_t>(code_start + listed->offset), listing_line);
    }
    return line_at;
}

std::variant<Assembly, std::string> assemble(const std::vector<std::string_view>& lines,
                                             const std::set<std::string>& variables, const AssemblerWatch& watch)
{
    auto output = assemble_source(wrapped(lines, variables), source_head_lines, lines.size(), watch);
    if (auto* message = std::get_if<std::string>(&output)) return std::move(*message);
    NasmOutput& nasm = std::get<NasmOutput>(output);

    Assembly assembly;
    assembly.image = std::move(nasm.image);
    // The run ends at the offset after the code, which must lie in the segment too.
    const std::size_t code_end = code_start + assembly.image.size() - 2 * variables.size();
    // Both tests are needed. Without variables, an image of FF00h bytes just fills the room, yet
    // its code_end would be 10000h, which 16 bits cannot hold. The sum is kept in a size_t until
    // here so that it is not cut before the comparison.
    if (assembly.image.size() > segment_room || code_end > 0xFFFF)
        return std::string{"the program does not fit in one 64K segment"};
    assembly.code_end = static_cast<std::uint16_t>(code_end);
    // The first variable lies right after the code: a 7-byte image with two variables has code_end
    // 103h and words at 103h and 105h. If the last word ends the segment, the final step wraps to
    // 0, which no variable uses.
    std::uint16_t word = assembly.code_end;
    for (const std::string& name : variables) {
        assembly.variable_at.emplace(name, word);
        word = static_cast<std::uint16_t>(word + 2);
    }
    assembly.line_at = instruction_lines(nasm.listing_file, source_head_lines, lines.size());
    return assembly;
}
