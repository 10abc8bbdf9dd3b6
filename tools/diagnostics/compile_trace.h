#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compiler_output.h"
#include "listing_map.h"
#include "trace_events.h"

// A compiler's trace variant's trace (docs/trace-format.md), read as it
// arrives: what the playground's map and stop are made of, and the trace
// itself for the compile stepper when it is asked for and small enough.

struct LineRead {
    std::size_t read = 0;   // bytes of source read when the line was written
    bool after_end = false; // the compiler had met the end of the text by then
};

struct CompileTrace {
    std::vector<LineRead> lines;  // one for each listing line, in order
    std::size_t read = 0;         // bytes read when the compiler exited
    bool met_end = false;         // it read past the end of the text, or found it there
    bool complete = false;        // the trace opened with its version and closed with its exit
    std::string text;             // the trace itself, when kept
    bool text_cut = false;        // it was asked for but longer than could be kept
};

class TraceReader {
public:
    // Keeps the trace's text when it is no longer than keep_text bytes.
    explicit TraceReader(std::size_t keep_text);
    TraceReader(const TraceReader&) = delete;  // its event reader calls back into it
    TraceReader& operator=(const TraceReader&) = delete;
    void take(std::string_view bytes);
    CompileTrace finish();

private:
    void event(const TraceEvent& event);

    std::size_t keep_text_;
    TraceEventReader events_;
    CompileTrace trace_;
};

// The character a stopped compile marks: the last it read, or the end of
// the text when it met the end; offset is the bytes it read.
StopPosition stop_position(std::string_view source, std::size_t read, bool at_end);

// The map of the listing from one traced run. A listing line belongs to the
// source line of the last character, not a blank or line end, that the
// compiler had read before its lookahead when it wrote the line: the end of
// the token that decided it (when the compiler had met the end of the text,
// the lookahead is that end and the search starts at the last character).
// A compile that stops is marked at stop_position.
ListingMap map_from_trace(std::string_view source, const CompilerOutput& whole, const CompileTrace& trace);
