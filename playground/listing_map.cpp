#include "listing_map.h"

#include <algorithm>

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
// A compile that stops (an error or a run-time stop) reads no further than
// where it stops, so every prefix that long gives the whole output. The
// stop is found by bisection on the prefix length: the shortest prefix
// that gives the whole output while the prefix one byte shorter does not.
// A cut inside a token that progcomp is matching ends its file there, so
// near the stop two such lengths can exist; bisection settles on one.
// Prefixes ending at or past the stop give the whole output and are not
// compiled. Cost: one run per line end before the stop, plus about
// log2(source length) runs when the compile stops.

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

StopPosition position_of(std::string_view source, std::size_t offset)
{
    StopPosition position{offset, 1, 0};
    if (offset == 0) return position;
    const std::string_view read = source.substr(0, offset - 1);
    position.line += static_cast<int>(std::count(read.begin(), read.end(), '\n'));
    const std::size_t line_start = read.rfind('\n') == std::string_view::npos ? 0 : read.rfind('\n') + 1;
    position.column = static_cast<int>(offset - line_start);
    return position;
}

}  // namespace

ListingMap map_listing(std::string_view source, const CompilerOutput& whole, const CompileFunction& compile)
{
    ListingMap map;
    auto gives_whole_output = [&](std::size_t length) {
        ++map.compiler_runs;
        return compile(source.substr(0, length)).bytes == whole.bytes;
    };

    std::size_t decided = source.size();  // prefixes this long give the whole output
    if (whole.error || whole.stop) {
        std::size_t shortest = 0;
        while (shortest < decided) {
            const std::size_t middle = shortest + (decided - shortest) / 2;
            if (gives_whole_output(middle)) decided = middle;
            else shortest = middle + 1;
        }
        map.stopped_at = position_of(source, decided);
    }

    const int total = static_cast<int>(whole.lines.size());
    int before = 0;
    int source_line = 0;
    for (const std::size_t end : line_ends(source)) {
        int upto = total;
        if (end < decided) {
            ++map.compiler_runs;
            upto = std::max(before, shared_lines(compile(source.substr(0, end)).lines, whole.lines));
        }
        map.lines.push_back({++source_line, before + 1, upto - before});
        before = upto;
    }
    return map;
}
