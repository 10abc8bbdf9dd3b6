#include "listing_map.h"

#include <algorithm>
#include <atomic>
#include <string>

// The compilers write each listing line the moment they recognise its
// construct, so compiling a prefix of the source gives the lines that the
// prefix already decides, then an error report (the cut lands mid-program)
// or, in progcomp, "Unexpected end of file". The lines a source line
// produced are therefore those that the prefix ending at its line end
// yields beyond the prefix ending at the line before. A prefix may emit a
// line the whole source does not (x := a cut before "+ b" stores x at
// once), so a prefix counts only the lines it shares with the whole
// listing from the start.
//
// A compile that stops (an error or a run-time stop) has read the source up
// to the character it stopped on and no further. A prefix alone cannot show
// where that is: a prefix that ends early often gives the same output, the
// end of the text failing as the character after it does. So a prefix
// counts as read whole only when it gives the whole output followed by each
// of several different continuations (nothing, a line end, a letter, a
// digit, ";" and the token the message asks for): a compiler that never read
// past the prefix cannot tell them apart, while one that read on meets a
// continuation that changes what it does. The stop is the shortest such
// prefix, found by bisection on its length; its last byte is the character
// the compiler had just read. When no prefix, the whole source included,
// passes, the compiler ran out of text and the stop is the end of the text.
// Prefixes ending at or past the stop give the whole output and are not
// compiled. Cost: one run per line end before the stop, plus about
// log2(source length) runs when the compile stops, each followed by one
// round of continuations when it passes; runs of one round go side by side.

namespace {

std::vector<std::size_t> line_ends(std::string_view source)
{
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < source.size(); ++at)
        if (source[at] == '\n') ends.push_back(at + 1);
    if (source.empty() || source.back() != '\n') ends.push_back(source.size());
    return ends;
}

int shared_lines(const std::vector<std::string>& prefix, const std::vector<std::string>& whole)
{
    const auto differs = std::mismatch(prefix.begin(), prefix.end(), whole.begin(), whole.end()).first;
    return static_cast<int>(differs - prefix.begin());
}

// "';' Expected" asks for ";", "BEGIN Expected" for BEGIN.
std::string asked_for(const std::optional<std::string>& error)
{
    constexpr std::string_view expected = " Expected";
    if (!error || !error->ends_with(expected)) return "";
    std::string token = error->substr(0, error->size() - expected.size());
    if (token.size() >= 2 && token.front() == '\'' && token.back() == '\'') token = token.substr(1, token.size() - 2);
    return token;
}

StopPosition position_of(std::string_view source, std::size_t read, bool at_end)
{
    const std::size_t marked = at_end || read == 0 ? read : read - 1;
    const std::string_view before = source.substr(0, marked);
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    return {read, 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n')),
            static_cast<int>(marked - line_start) + 1, at_end};
}

class PrefixCompiles {
public:
    PrefixCompiles(std::string_view source, const CompilerOutput& whole, const CompileFunction& compile,
                   const SideBySide& side_by_side)
        : source_(source), whole_(whole), compile_(compile), side_by_side_(side_by_side)
    {
        const std::string token = asked_for(whole.error);
        for (const char* continuation : {"\n", "x", "1", ";"})
            if (continuation != token) continuations_.emplace_back(continuation);
        if (!token.empty()) continuations_.push_back(token);
    }

    int runs() const { return runs_; }

    CompilerOutput output_of(std::string_view text)
    {
        ++runs_;
        return compile_(text);
    }

    // The prefix alone first: it is the one that most often differs.
    bool read_whole(std::size_t length)
    {
        const std::string_view prefix = source_.substr(0, length);
        if (output_of(prefix).bytes != whole_.bytes) return false;
        std::atomic<bool> same = true;
        side_by_side_(continuations_.size(), [&](std::size_t at) {
            if (same && output_of(std::string{prefix} + continuations_[at]).bytes != whole_.bytes) same = false;
        });
        return same;
    }

    StopPosition stop()
    {
        std::size_t shortest = 0, passing = source_.size() + 1;  // past the end passes by definition
        while (shortest < passing) {
            const std::size_t middle = shortest + (passing - shortest) / 2;
            if (read_whole(middle)) passing = middle;
            else shortest = middle + 1;
        }
        const bool at_end = passing > source_.size();
        return position_of(source_, at_end ? source_.size() : passing, at_end);
    }

    std::vector<int> shared_lines_at(const std::vector<std::size_t>& lengths)
    {
        std::vector<int> shared(lengths.size());
        side_by_side_(lengths.size(), [&](std::size_t at) {
            shared[at] = shared_lines(output_of(source_.substr(0, lengths[at])).lines, whole_.lines);
        });
        return shared;
    }

private:
    std::string_view source_;
    const CompilerOutput& whole_;
    const CompileFunction& compile_;
    const SideBySide& side_by_side_;
    std::vector<std::string> continuations_;
    std::atomic<int> runs_ = 0;
};

}  // namespace

ListingMap map_listing(std::string_view source, const CompilerOutput& whole, const CompileFunction& compile,
                       const SideBySide& side_by_side)
{
    ListingMap map;
    PrefixCompiles prefixes(source, whole, compile, side_by_side);
    std::size_t decided = source.size();  // prefixes this long give the whole output
    if (whole.error || whole.stop) {
        map.stopped_at = prefixes.stop();
        if (!map.stopped_at->at_end) decided = map.stopped_at->offset;
    }

    std::vector<std::size_t> undecided;
    for (const std::size_t end : line_ends(source))
        if (end < decided) undecided.push_back(end);
    const std::vector<int> shared = prefixes.shared_lines_at(undecided);

    const int total = static_cast<int>(whole.lines.size());
    int before = 0;
    int source_line = 0;
    for (const std::size_t end : line_ends(source)) {
        const int upto = end < decided ? std::max(before, shared[static_cast<std::size_t>(source_line)]) : total;
        map.lines.push_back({++source_line, before + 1, upto - before});
        before = upto;
    }
    map.compiler_runs = prefixes.runs();
    return map;
}

StopPosition find_stop(std::string_view source, const CompilerOutput& whole, const CompileFunction& compile,
                       const SideBySide& side_by_side)
{
    return PrefixCompiles(source, whole, compile, side_by_side).stop();
}
