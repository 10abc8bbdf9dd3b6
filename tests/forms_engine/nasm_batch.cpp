/*
 * Joins many listings into one nasm source, runs nasm once and cuts the result back into one
 * Assembly per listing. Each listing becomes a section with a label of its own, and its labels and
 * variables are rewritten as nasm local labels, so equal names in different listings do not clash.
 * While the source is built, line numbers are counted along with it; nasm's listing file then
 * turns those numbers into offsets, from which the image, the variable addresses and the line
 * table are taken.
 */
#include "nasm_batch.h"

#include <map>
#include <sstream>

#include "listing_lines.h"

namespace {

// Asks for at least one character between the L and the colon.
bool is_label_line(std::string_view line) { return line.size() > 2 && line[0] == 'L' && line.back() == ':'; }

// The compilers' line with its labels and variables made local to the
// section's own label: L7 is .L7, [$X] is [.X].
std::string local_form(std::string_view line)
{
    if (is_label_line(line)) return "." + std::string{line};
    for (const std::string_view jump : {"\tJMP   ", "\tJNZ   "})
        if (line.starts_with(jump)) return std::string{jump} + "." + std::string{line.substr(jump.size())};
    // Only the $ after the first bracket is replaced, so a line is taken to name at most one
    // variable.
    std::string form = assembler_form(line);
    if (const std::size_t escaped = form.find("[$"); escaped != std::string::npos) form[escaped + 1] = '.';
    return form;
}

// Both numbers count from 1 in the whole batch source, the way nasm's listing numbers its lines.
struct Placed {
    int first_line;   // the batch source's line of the listing's first line
    int end_line;     // the line of the marker byte after the listing's data words
};

// Offsets by batch line number, from nasm's listing file.
std::map<int, std::size_t> listed_offsets(const std::string& listing_file)
{
    std::map<int, std::size_t> offset_at;
    std::istringstream file{listing_file};
    for (std::string row; std::getline(file, row);)
        if (const auto listed = listed_bytes(row)) offset_at.emplace(listed->source_line, listed->offset);
    return offset_at;
}

}  // namespace

std::variant<std::vector<Assembly>, std::string> assemble_batch(const std::vector<BatchListing>& listings)
{
    std::string source = "BITS 16\nCPU 8086\n";
    int line = 2;
    std::vector<Placed> placed;
    for (std::size_t at = 0; at < listings.size(); ++at) {
        const std::string name = "P" + std::to_string(at);
        // follows and align=1 set the sections end to end in order, which the slicing of the image
        // below depends on.
        source += "SECTION " + name + " vstart=100h align=1";
        if (at > 0) source += " follows=P" + std::to_string(at - 1);
        source += "\n" + name + ":\n";
        line += 2;
        Placed where{line + 1, 0};
        for (const std::string_view listing_line : listings[at].lines) source += local_form(listing_line) + "\n";
        line += static_cast<int>(listings[at].lines.size());
        for (const std::string& variable : listings[at].variables) source += "." + variable + ": DW 0\n";
        line += static_cast<int>(listings[at].variables.size());
        // The marker byte's offset within its section is the length of code and data together, and
        // it is there even for a listing that makes no bytes.
        source += "DB 0\n";
        where.end_line = ++line;
        placed.push_back(where);
    }
    auto output = assemble_source(source, 0, 0, {});
    if (auto* message = std::get_if<std::string>(&output)) return std::move(*message);
    const NasmOutput& nasm = std::get<NasmOutput>(output);
    const std::map<int, std::size_t> offset_at = listed_offsets(nasm.listing_file);

    std::vector<Assembly> assemblies;
    std::size_t section_start = 0;
    for (std::size_t at = 0; at < listings.size(); ++at) {
        const std::size_t length = offset_at.at(placed[at].end_line);
        Assembly& assembly = assemblies.emplace_back();
        assembly.image = nasm.image.substr(section_start, length);
        // The extra 1 steps over the marker byte, which stays out of the image.
        section_start += length + 1;
        // Variables take two bytes each after the code: a length of 10 with two variables leaves 6
        // bytes of code, and the words stand at code_end and code_end + 2, in the set's order.
        assembly.code_end = static_cast<std::uint16_t>(code_start + length - 2 * listings[at].variables.size());
        std::uint16_t word = assembly.code_end;
        for (const std::string& variable : listings[at].variables) {
            assembly.variable_at.emplace(variable, word);
            word = static_cast<std::uint16_t>(word + 2);
        }
        // Listing lines are numbered from 1. Lines that made no bytes are left out of line_at, and
        // the section offsets are raised by code_start to become addresses.
        for (std::size_t number = 0; number < listings[at].lines.size(); ++number)
            if (const auto offset = offset_at.find(placed[at].first_line + static_cast<int>(number)); offset != offset_at.end())
                assembly.line_at.emplace(static_cast<std::uint16_t>(code_start + offset->second), static_cast<int>(number + 1));
    }
    return assemblies;
}
