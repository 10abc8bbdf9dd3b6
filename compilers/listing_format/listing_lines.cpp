/*
 * Reads a compiler's listing as text, before assembly: it splits it into lines, finds an error
 * report or stop message, and checks each line against the exact forms the compilers write. Nearly
 * all matching goes through `between`, which strips a known prefix and suffix and leaves the
 * operand to be checked. The lines and names are views into the listing, so the listing must
 * outlive them.
 */
#include "listing_lines.h"

#include <algorithm>
#include <array>

namespace {

constexpr char exit_load_instruction[] = "MOV   AX,4C00h";
constexpr std::string_view exit_load = JoinedText<instruction_indent, exit_load_instruction>::text;

// Compared whole, spacing included. INT 21h is absent because it depends on the line before it,
// which first_foreign_line checks.
constexpr std::array<std::string_view, 13> fixed_instructions = {
    "XOR   AX,AX", "PUSH  AX", "POP   BX",           "ADD   AX,BX", "SUB   BX,AX",
    "MOV   AX,BX", "MUL   BX", "MOV   BX,AX",        "XOR   DX,DX", "POP   AX",
    "OR    AX,AX", division_instruction, exit_load_instruction,
};

// True for an empty text, so callers that need a character test for one themselves.
bool all_of_class(std::string_view text, bool (*in_class)(char))
{
    return std::all_of(text.begin(), text.end(), in_class);
}

bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_name(std::string_view text) { return !text.empty() && all_of_class(text, is_upper_letter); }

bool is_label(std::string_view text)
{
    // "L" alone is refused, "L0" is a label.
    return text.size() > 1 && text[0] == 'L' && all_of_class(text.substr(1), is_digit);
}

bool is_constant(std::string_view text)
{
    // Drops one sign at most: "-32768" passes, "-" and "--1" do not. The range is not checked.
    if (text.starts_with('-')) text.remove_prefix(1);
    return !text.empty() && all_of_class(text, is_digit);
}

// The text between a prefix and a suffix, when the line has both.
std::optional<std::string_view> between(std::string_view line, std::string_view prefix, std::string_view suffix)
{
    // The size test keeps prefix and suffix from sharing characters, and the subtraction below
    // from wrapping.
    if (line.size() < prefix.size() + suffix.size() || !line.starts_with(prefix) || !line.ends_with(suffix))
        return std::nullopt;
    return line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
}

std::optional<std::string_view> instruction_of(std::string_view line)
{
    return between(line, instruction_indent, "");
}

std::optional<std::string_view> variable_of(std::string_view line)
{
    const auto instruction = instruction_of(line);
    if (!instruction) return std::nullopt;
    // The load and the store form: "MOV   AX,[COUNT]" and "MOV   [COUNT],AX" both give COUNT.
    for (const auto& [prefix, suffix] : {std::pair{"MOV   AX,[", "]"}, std::pair{"MOV   [", "],AX"}})
        if (const auto name = between(*instruction, prefix, suffix); name && is_name(*name)) return name;
    return std::nullopt;
}

bool is_compiler_line(std::string_view line)
{
    // A final colon settles it: such a line is a label or foreign, never an instruction.
    if (const auto label = between(line, "", label_end)) return is_label(*label);
    const auto instruction = instruction_of(line);
    if (!instruction) return false;
    if (std::find(fixed_instructions.begin(), fixed_instructions.end(), *instruction) != fixed_instructions.end())
        return true;
    // The name may be empty here, unlike a variable's.
    if (const auto name = between(*instruction, "; PROGRAM ", "")) return name->empty() || is_name(*name);
    // A mismatch must fall through, not return false: "MOV   AX,[X]" has this prefix too and is
    // left to variable_of.
    if (const auto number = between(*instruction, "MOV   AX,", ""); number && is_constant(*number)) return true;
    for (const std::string_view jump : {"JMP   ", "JNZ   "})
        if (const auto target = between(*instruction, jump, "")) return is_label(*target);
    return variable_of(line).has_value();
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view listing)
{
    std::vector<std::string_view> lines;
    while (!listing.empty()) {
        // Without a further LF, find gives npos and min makes the rest the last line. A final line
        // end adds no empty line: "A\r\nB\r\n" gives A and B.
        const std::size_t end = std::min(listing.find('\n'), listing.size());
        std::string_view line = listing.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        listing.remove_prefix(std::min(end + 1, listing.size()));
    }
    return lines;
}

std::optional<CompilerReport> compiler_report(std::string_view listing)
{
    // Listing lines never hold a BEL, so the first report start is the report.
    if (const std::size_t at = listing.find(error_report_start); at != std::string_view::npos) {
        std::string_view message = listing.substr(at + error_report_start.size());
        // `start` is the offset of the CR LF before the BEL, while the text begins after "Error: "
        // and keeps its closing period.
        return CompilerReport{CompilerReport::error_line, at, message.substr(0, message.find_first_of("\r\n"))};
    }
    // A stop message starts a line of its own.
    for (const std::string_view line : split_lines(listing))
        if (line.starts_with(stop_opening))
            return CompilerReport{CompilerReport::stop_message, static_cast<std::size_t>(line.data() - listing.data()), line};
    return std::nullopt;
}

std::optional<std::string> compiler_failure(std::string_view listing)
{
    const auto report = compiler_report(listing);
    if (!report) return std::nullopt;
    return (report->kind == CompilerReport::error_line ? "compile error: " : "the compiler stopped: ") +
           std::string{report->text};
}

std::size_t first_foreign_line(const std::vector<std::string_view>& lines)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The exit call is accepted only directly after the load of 4C00h; testing i == 0 first
        // keeps lines[i - 1] in range.
        const bool foreign = lines[i] == exit_call ? i == 0 || lines[i - 1] != exit_load : !is_compiler_line(lines[i]);
        if (foreign) return i + 1;
    }
    return 0;
}

std::string assembler_form(std::string_view line)
{
    const auto name = variable_of(line);
    if (!name) return std::string{line};
    // Works because the name is a view into this same line. For "MOV   AX,[SI]" after its TAB the
    // offset is 11, and the dollar sign goes in before SI.
    const auto at = static_cast<std::size_t>(name->data() - line.data());
    return std::string{line.substr(0, at)} + "$" + std::string{line.substr(at)};
}

std::set<std::string> variables_of(const std::vector<std::string_view>& lines)
{
    // Holds copies, so the names do not depend on the listing's lifetime.
    std::set<std::string> names;
    for (const std::string_view line : lines)
        if (const auto name = variable_of(line)) names.emplace(*name);
    return names;
}
