#include "assembler.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "nasm_process.h"
#include "private_dir.h"

namespace {

constexpr std::string_view wrapper_head = "BITS 16\nCPU 8086\nORG 100h\n";
constexpr int wrapper_head_lines = 3;

std::string wrapped(const std::vector<std::string_view>& lines, const std::set<std::string>& variables)
{
    std::string source{wrapper_head};
    for (const std::string_view line : lines) source.append(line).append("\n");
    for (const std::string& name : variables) source.append(name).append(": DW 0\n");
    return source;
}

std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream file{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

// nasm's first message, with its line of the wrapped source given as the
// listing's line: "nasm, listing line 5: error: symbol `L9' not defined".
std::string first_message(const std::string& messages, std::size_t listing_lines)
{
    std::string line = messages.substr(0, messages.find('\n'));
    const std::size_t file_end = line.find(".asm:");
    if (file_end == std::string::npos) return line.starts_with("nasm: ") ? line : "nasm: " + line;
    const char* number_start = line.data() + file_end + 5;
    int number = 0;
    const auto [number_end, error] = std::from_chars(number_start, line.data() + line.size(), number);
    if (error != std::errc{} || *number_end != ':') return "nasm: " + line.substr(file_end + 5);
    const std::string rest = line.substr(static_cast<std::size_t>(number_end - line.data()) + 1);
    const int listing_line = number - wrapper_head_lines;
    if (listing_line < 1 || static_cast<std::size_t>(listing_line) > listing_lines) return "nasm:" + rest;
    return "nasm, listing line " + std::to_string(listing_line) + ":" + rest;
}

// The listing file gives each source line's number, then, for a line that
// made bytes, their offset from the start of the image in eight hex digits.
std::map<std::uint16_t, int> instruction_lines(const std::string& listing_file, std::size_t listing_lines)
{
    std::map<std::uint16_t, int> line_at;
    std::istringstream file{listing_file};
    for (std::string row; std::getline(file, row);) {
        std::istringstream fields{row};
        int number = 0;
        std::string offset;
        if (!(fields >> number >> offset) || offset.size() != 8) continue;
        const int listing_line = number - wrapper_head_lines;
        if (listing_line < 1 || static_cast<std::size_t>(listing_line) > listing_lines) continue;
        unsigned value = 0;
        const auto [end, error] = std::from_chars(offset.data(), offset.data() + offset.size(), value, 16);
        if (error != std::errc{} || end != offset.data() + offset.size()) continue;
        line_at.emplace(static_cast<std::uint16_t>(code_start + value), listing_line);
    }
    return line_at;
}

}  // namespace

std::variant<Assembly, std::string> assemble(const std::vector<std::string_view>& lines,
                                             const std::set<std::string>& variables, const AssemblerWatch& watch)
{
    const PrivateDir dir;
    {
        std::ofstream source{dir.path() / "program.asm", std::ios::binary};
        source << wrapped(lines, variables);
        if (!source.flush()) return std::string{"cannot write the assembler's source file"};
    }
    const NasmRun nasm = run_nasm(dir.path(), watch);
    if (nasm.status != 0 && nasm.messages.empty())
        return "nasm: exited with status " + std::to_string(nasm.status) + " and no message";
    if (nasm.status != 0) return first_message(nasm.messages, lines.size());

    Assembly assembly;
    assembly.image = file_bytes(dir.path() / "program.bin");
    // The run ends at the offset after the code, which must lie in the segment too.
    const std::size_t code_end = code_start + assembly.image.size() - 2 * variables.size();
    if (assembly.image.size() > segment_room || code_end > 0xFFFF)
        return std::string{"the program does not fit in one 64K segment"};
    assembly.code_end = static_cast<std::uint16_t>(code_end);
    std::uint16_t word = assembly.code_end;
    for (const std::string& name : variables) {
        assembly.variable_at.emplace(name, word);
        word = static_cast<std::uint16_t>(word + 2);
    }
    assembly.line_at = instruction_lines(file_bytes(dir.path() / "program.lst"), lines.size());
    return assembly;
}
