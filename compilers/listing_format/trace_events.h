#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "trace_format.h"

// The tools' one reader of a trace variant's trace (trace_format.h).

struct TraceEvent {
    enum class Kind {
        byte_read, end_read, end_seen, routine_named, frame_entered, frame_refused, frame_left, line_written,
        stop_written, process_exit,
    };
    Kind kind;
    std::size_t first = 0;   // the code, offset, routine number, line number, stop number or status
    std::size_t second = 0;  // the depth or the offset, for the events with two numbers
    std::string_view text;   // a routine's name; a stop's SSSS:OOOO
};

// One line without its line end as an event; nothing when it is none of the
// format's (an unknown event, a missing or extra field, a field that is not
// a whole decimal number, a byte past 255).
std::optional<TraceEvent> read_trace_event(std::string_view line);

// A trace read as it arrives, in pieces of any size: the version line, then
// each event handed on as its line is whole. Holds no more than one line.
class TraceEventReader {
public:
    explicit TraceEventReader(std::function<void(const TraceEvent&)> on_event) : on_event_(std::move(on_event)) {}

    // False from the first line that is not of the format (a wrong version
    // line, an unreadable event, anything after the exit, a line past
    // trace_format::longest_line); what follows is not read.
    bool take(std::string_view bytes);
    // True when the whole trace was read: nothing refused, its exit seen,
    // and no partial line after it.
    bool finish();

    // While an event is handed on: its line and the line's 1-based number.
    // Once a line is refused: that line (cut to the longest line) and its
    // number.
    bool refused() const { return refused_; }
    std::size_t line_number() const { return line_number_; }
    std::string_view line() const { return refused_ ? std::string_view{partial_} : current_; }

private:
    bool take_whole_event(std::string_view& bytes);
    void read_line(std::string_view text);
    void refuse(std::string_view text);

    std::function<void(const TraceEvent&)> on_event_;
    std::string partial_;
    std::string_view current_;
    std::size_t line_number_ = 0;
    bool refused_ = false;
    bool exited_ = false;
};
