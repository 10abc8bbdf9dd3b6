/*
 * Turns one failing case into the text a reader sees: a heading with the kind and detail, the
 * escaped source, then parts that appear only when their field is set. The source and both outputs
 * pass through c_escaped, mostly by way of quoted, which also cuts long text short. difference
 * compares the outputs twice, by byte for the exact offset and by line for the context around it.
 * Nothing is kept between calls.
 */
#include "failure_report.h"

#include <algorithm>
#include <cstdio>

#include "failure_cause.h"

namespace {

constexpr std::size_t shown_bytes = 24;
constexpr std::size_t shown_line = 80;
constexpr std::size_t context_lines = 2;
constexpr std::size_t differing_lines = 3;

std::string quoted(std::string_view bytes, std::size_t most)
{
    // An empty rest means this side ended where the other goes on, so it reads (end) and not "".
    // Below, the cut comes before the escaping, so `most` counts raw bytes and no escape is split.
    if (bytes.empty()) return "(end)";
    return "\"" + c_escaped(bytes.substr(0, most)) + (bytes.size() > most ? "\"..." : "\"");
}

std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // For a last line without a newline find gives npos, and size() - 1 takes its place:
        // "a\nb" splits into "a\n" and "b". The loop's test keeps size() - 1 from wrapping.
        const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

std::string difference(std::string_view ours, std::string_view theirs)
{
    // The walk stops at the end of the shorter side, so for ours "ab" and yours "abc" the offset
    // is 2 and ours shows as (end).
    const auto split = std::ranges::mismatch(ours, theirs);
    const auto offset = static_cast<std::size_t>(split.in1 - ours.begin());
    std::string text = "  first difference at byte " + std::to_string(offset) + ": ours " +
                       quoted(ours.substr(offset), shown_bytes) + ", yours " +
                       quoted(theirs.substr(offset), shown_bytes) + "\n";

    const std::vector<std::string_view> our_lines = lines_of(ours);
    const std::vector<std::string_view> their_lines = lines_of(theirs);
    std::size_t first = 0;
    while (first < our_lines.size() && first < their_lines.size() && our_lines[first] == their_lines[first]) ++first;
    for (std::size_t i = first - std::min(first, context_lines); i < first; ++i)
        text += "      " + quoted(our_lines[i], shown_line) + "\n";
    // From here on lines are taken by position and not matched up again, so after one inserted
    // line equal lines can show on both sides.
    for (std::size_t i = first; i < std::min(first + differing_lines, our_lines.size()); ++i)
        text += "    - " + quoted(our_lines[i], shown_line) + "\n";
    for (std::size_t i = first; i < std::min(first + differing_lines, their_lines.size()); ++i)
        text += "    + " + quoted(their_lines[i], shown_line) + "\n";
    return text;
}

}  // namespace

std::string differing_lines_text(const CaseFailure& failure)
{
    const DifferingLines lines = first_differing_lines(failure.ours.output, failure.theirs.output);
    return "line " + std::to_string(lines.line) + ", ours " + quoted(lines.ours, shown_line) + ", yours " +
           quoted(lines.theirs, shown_line);
}

std::string failure_report(const CaseFailure& failure, std::size_t others, const std::vector<std::string>& some_names)
{
    std::string text = "FAIL " + failure.name + " (" + kind_name(failure.failure.kind) + "): " +
                       c_escaped(failure.failure.detail) + "\n  source, " + std::to_string(failure.source.size()) +
                       " bytes (shrunk from " + std::to_string(failure.original_size) + "): \"" +
                       c_escaped(failure.source) + "\"\n";
    if (!failure.stream_setting.empty())
        text += "  run with " + failure.stream_setting + ": ours ends with status " +
                std::to_string(failure.ours.status) + ", yours " +
                (failure.theirs.status >= 0 ? "with status " + std::to_string(failure.theirs.status) : "otherwise") +
                "\n";
    if (failure.original_depth != 0)
        text += "  nesting " + std::to_string(failure.depth) + " levels deep (shrunk from " +
                std::to_string(failure.original_depth) + ")\n";
    // A run that hit the time limit may have stopped writing at any point, so its output is not
    // held against ours.
    if (failure.ours.output != failure.theirs.output && failure.failure.kind != FailureKind::time_out)
        text += difference(failure.ours.output, failure.theirs.output);
    if (!failure.unshrunk_difference.empty()) text += "  before shrinking: " + failure.unshrunk_difference + "\n";
    if (!failure.theirs.errors.empty())
        text += "  your standard error began: " + quoted(failure.theirs.errors, shown_line) + "\n";
    if (others != 0) {
        text += "  " + std::to_string(others) + " more fail this way:";
        for (const std::string& name : some_names) text += " " + name;
        // The dots tell that names were left out: 12 others with 8 names end in " ...".
        text += others > some_names.size() ? " ...\n" : "\n";
    }
    return text;
}
