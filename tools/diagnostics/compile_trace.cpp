/*
 * Reduces a compiler's trace to byte counts and uses them to tie listing lines to source lines.
 * TraceReader is fed chunks through take, which passes them to the event reader and so back to
 * event; finish then hands over the result. map_from_trace combines that result with the source
 * and the parsed output, and marks a failed compile through stop_position.
 */
#include "compile_trace.h"

#include <algorithm>

#include "character_classes.h"

namespace {

}  // namespace

TraceReader::TraceReader(std::size_t keep_text)
    : keep_text_(keep_text), events_([this](const TraceEvent& read) { event(read); })
{
}

void TraceReader::take(std::string_view bytes)
{
    // The text is kept whole or not at all. With a limit of 10, chunks of 6, 6 and 2 bytes lose
    // everything at the second, and text_cut keeps the third from starting a fragment. Events are
    // still read.
    if (keep_text_ > 0 && !trace_.text_cut) {
        if (trace_.text.size() + bytes.size() <= keep_text_) {
            trace_.text.append(bytes);
        } else {
            trace_.text_cut = true;
            trace_.text.clear();
            trace_.text.shrink_to_fit();
        }
    }
    events_.take(bytes);
}

// Only what the map and the stop need; the reads and frames are the
// stepper's, in the text.
void TraceReader::event(const TraceEvent& read)
{
    using Kind = TraceEvent::Kind;
    // Each line records met_end as it stands now, so the order of events matters.
    if (read.kind == Kind::line_written) trace_.lines.push_back({read.second, trace_.met_end});
    else if (read.kind == Kind::end_read || read.kind == Kind::end_seen) trace_.met_end = true;
    else if (read.kind == Kind::process_exit) trace_.read = read.second;
}

CompileTrace TraceReader::finish()
{
    // The trace is moved out, so the reader is spent after this.
    trace_.complete = events_.finish();
    return std::move(trace_);
}

StopPosition stop_position(std::string_view source, std::size_t read, bool at_end)
{
    read = std::min(read, source.size());
    const std::size_t marked = at_end || read == 0 ? read : read - 1;
    const std::string_view before = source.substr(0, marked);
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    return {read, 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n')),
            static_cast<int>(marked - line_start) + 1, at_end};
}

ListingMap map_from_trace(std::string_view source, const CompilerOutput& whole, const CompileTrace& trace)
{
    // For each byte, its source line (0-based) and the last byte at or
    // before it that is not a blank.
    std::vector<int> line_of(source.size() + 1);
    // The extra element keeps index 0 valid for an empty source.
    std::vector<std::ptrdiff_t> last_solid(source.size() + 1, -1);
    int line = 0;
    for (std::size_t at = 0; at < source.size(); ++at) {
        line_of[at] = line;
        last_solid[at] = is_blank(source[at]) ? (at > 0 ? last_solid[at - 1] : -1) : static_cast<std::ptrdiff_t>(at);
        if (source[at] == '\n') ++line;
    }
    // A final line end opens no further line: "a\nb\n" and "a\nb" both have two.
    const int source_lines = source.empty() || source.back() != '\n' ? line + 1 : line;

    ListingMap map;
    for (int at = 0; at < source_lines; ++at) map.lines.push_back({at + 1, 1, 0});
    const std::size_t listed = std::min(whole.lines.size(), trace.lines.size());
    for (std::size_t k = 0; k < listed; ++k) {
        const LineRead& written = trace.lines[k];
        const auto read = static_cast<std::ptrdiff_t>(std::min(written.read, source.size()));
        // Byte read - 1 is the lookahead, so the search starts one before it. In "x;\n y" with 5
        // bytes read it starts at the blank, index 3, and goes back to the ';' on the first line.
        const std::ptrdiff_t from = std::min(read - (written.after_end ? 1 : 2), static_cast<std::ptrdiff_t>(source.size()) - 1);
        std::ptrdiff_t decided = from >= 0 ? last_solid[static_cast<std::size_t>(from)] : -1;
        // Only blanks came before, so the last byte read decides.
        if (decided < 0) decided = std::max<std::ptrdiff_t>(0, read - 1);
        SourceLineCode& owner = map.lines[static_cast<std::size_t>(std::min(line_of[static_cast<std::size_t>(decided)], source_lines - 1))];
        if (owner.count == 0) owner.first_listing_line = static_cast<int>(k) + 1;
        ++owner.count;
    }
    // A source line owning nothing starts where the next listing line would.
    int next = 1;
    for (SourceLineCode& entry : map.lines) {
        if (entry.count == 0) entry.first_listing_line = next;
        next = entry.first_listing_line + entry.count;
    }
    if (whole.error || whole.stop) map.stopped_at = stop_position(source, trace.read, trace.met_end);
    return map;
}
