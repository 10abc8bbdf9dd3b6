/*
 * Turns the trace variant's raw trace into lines of text or JSON, one for an event, save that
 * naming a routine gives none. tell_trace has a TraceEventReader parse the trace and hand the
 * events to TraceTeller::tell, which passes each to the method for its kind. The teller keeps what
 * single events leave out: the count of bytes read, the routine names by id and the stack of
 * entered frames, so events must come in trace order. Told lines gather in a buffer that is
 * written in blocks and flushed after the last event.
 */
#include "trace_view.h"

#include <algorithm>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "c_escaped.h"
#include "failure.h"
#include "onepass_status.h"
#include "trace_events.h"

namespace {

constexpr std::size_t shown_frames = 8;
constexpr std::size_t block_size = 64 << 10;

// Quotes at most the first 80 bytes of the line, so that a long one cannot flood the message.
[[noreturn]] void unreadable(std::size_t line_number, std::string_view line)
{
    throw Failure{onepass_status::compiler_failure,
                  "the trace variant wrote a trace line onepass cannot read, line " + std::to_string(line_number) +
                      ": " + std::string{line.substr(0, 80)}};
}

class TraceTeller {
public:
    // The teller keeps views of source and listing and a reference to write, so all three must
    // outlive it.
    TraceTeller(std::string_view source, std::string_view listing, bool json,
                const std::function<void(std::string_view)>& write)
        : source_(source), json_(json), write_(write)
    {
        for (std::size_t at = 0; at < source.size(); ++at)
            if (source[at] == '\n') line_starts_.push_back(at + 1);
        // Only text ended by CR LF becomes a line; what follows the last CR LF is left out.
        for (std::size_t end; (end = listing.find("\r\n")) != std::string_view::npos; listing.remove_prefix(end + 2))
            listing_lines_.push_back(listing.substr(0, end));
    }

    void tell(const TraceEvent& event, std::size_t line_number, std::string_view line)
    {
        using Kind = TraceEvent::Kind;
        // Kept before the dispatch so that a handler that cannot accept the event can name its
        // trace line in the Failure.
        line_number_ = line_number;
        line_ = line;
        switch (event.kind) {
        case Kind::byte_read: read(event.first); break;
        case Kind::end_read:
        case Kind::end_seen: at_end(event.kind == Kind::end_read, event.first); break;
        // Must come before the frames that use the id, or name_of refuses them.
        case Kind::routine_named: names_[event.first] = std::string{event.text}; break;
        case Kind::frame_entered:
        case Kind::frame_refused: frame(event.kind == Kind::frame_entered, event.first, event.second); break;
        case Kind::frame_left: leave(); break;
        case Kind::line_written: listing_line(event.first, event.second); break;
        case Kind::stop_written: stop(event.first, event.text); break;
        case Kind::process_exit: exit(event.first, event.second); break;
        }
    }

    void flush()
    {
        write_(told_);
        told_.clear();
    }

private:
    struct Position {
        std::size_t line, column;
    };
    // Of the byte at the offset, or of the end of the text.
    Position position(std::size_t offset) const
    {
        offset = std::min(offset, source_.size());
        const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
        const std::size_t start = after == line_starts_.begin() ? 0 : *(after - 1);
        return {static_cast<std::size_t>(after - line_starts_.begin()) + 1, offset - start + 1};
    }

    std::string at(std::size_t offset) const
    {
        const Position where = position(offset);
        return std::to_string(where.line) + ":" + std::to_string(where.column);
    }

    void put_text(const std::string& text)
    {
        told_ += text;
        told_ += '\n';
        // Checked after a whole line is added, so a block may pass 64 KiB but does not split a
        // line.
        if (told_.size() >= block_size) flush();
    }

    void put_json(nlohmann::ordered_json json)
    {
        // Invalid UTF-8 is replaced, where dump would throw by default: listing text and names
        // need not be valid UTF-8. The indent of -1 keeps the object on one line.
        put_text(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }

    nlohmann::ordered_json located(const char* event, std::size_t offset) const
    {
        const Position where = position(offset);
        return {{"event", event}, {"offset", offset}, {"line", where.line}, {"column", where.column}};
    }

    const std::string& name_of(std::size_t id) const
    {
        const auto found = names_.find(id);
        if (found == names_.end()) unreadable(line_number_, line_);
        return found->second;
    }

    // The innermost routines of the stack, outermost first: a whole stack on
    // every line would grow with the depth times the events.
    std::vector<std::string> shown_stack() const
    {
        // With 11 frames this starts 8 before the end and gives the 4th to the 11th.
        return {stack_.end() - static_cast<std::ptrdiff_t>(std::min(stack_.size(), shown_frames)), stack_.end()};
    }

    // ": " and the stack, or nothing when it is empty.
    std::string stack_text() const
    {
        std::string text;
        // With 11 frames the text begins "(3 more)" and the innermost eight follow, each after " >
        // ".
        if (stack_.size() > shown_frames) text = "(" + std::to_string(stack_.size() - shown_frames) + " more)";
        for (const std::string& routine : shown_stack()) text += (text.empty() ? "" : " > ") + routine;
        return text.empty() ? "" : ": " + text;
    }

    void read(std::size_t byte)
    {
        // Only the byte is passed in, so its offset is counted here: the first read event is
        // offset 0, the tenth offset 9.
        const std::size_t offset = read_++;
        if (json_) {
            nlohmann::ordered_json json = located("read", offset);
            json["byte"] = byte;
            put_json(json);
        } else {
            put_text("read " + at(offset) + " '" + c_escaped(std::string(1, static_cast<char>(byte)), '\'') + "'");
        }
    }

    void at_end(bool read_past, std::size_t offset)
    {
        if (json_) put_json(located(read_past ? "read_end" : "end_seen", offset));
        else put_text((read_past ? "read " + at(offset) + " end of text" : "end seen " + at(offset)));
    }

    void frame(bool taken, std::size_t id, std::size_t stack_bytes)
    {
        const std::string& routine = name_of(id);
        // A refused frame is not pushed: its line shows the stack it would have joined. In JSON,
        // frames is the full depth while stack holds at most eight names.
        if (taken) stack_.push_back(routine);
        if (json_)
            put_json({{"event", taken ? "enter" : "refuse"}, {"routine", routine}, {"stack_bytes", stack_bytes},
                      {"frames", stack_.size()}, {"stack", shown_stack()}});
        else
            put_text(std::string{taken ? "enter " : "refuse "} + routine + " " + std::to_string(stack_bytes) +
                     stack_text());
    }

    void leave()
    {
        // back() and pop_back() need a frame, so a leave with none entered is refused as
        // unreadable.
        if (stack_.empty()) unreadable(line_number_, line_);
        // Copied, as pop_back destroys the string; the stack told is the one after the routine has
        // left.
        const std::string routine = stack_.back();
        stack_.pop_back();
        if (json_) put_json({{"event", "leave"}, {"routine", routine}, {"frames", stack_.size()}, {"stack", shown_stack()}});
        else put_text("leave " + routine + stack_text());
    }

    // Ended with `read` bytes read: the last of them is the lookahead.
    void listing_line(std::size_t number, std::size_t read)
    {
        // Listing lines count from 1, so 0 has no entry and the index below would wrap.
        if (number == 0 || number > listing_lines_.size()) unreadable(line_number_, line_);
        const std::string_view text = listing_lines_[number - 1];
        // With 12 bytes read the lookahead is at offset 11; with none read it stays 0, where the
        // subtraction would wrap.
        const std::size_t lookahead = read == 0 ? 0 : read - 1;
        if (json_) {
            nlohmann::ordered_json json = located("line", lookahead);
            json["number"] = number;
            json["text"] = std::string{text};
            put_json(json);
        } else {
            put_text("line " + std::to_string(number) + " at " + at(lookahead) + " \"" + c_escaped(text) + "\"");
        }
    }

    void stop(std::size_t number, std::string_view location)
    {
        if (json_) put_json({{"event", "stop"}, {"number", number}, {"at", std::string{location}}});
        else put_text("stop " + std::to_string(number) + " at " + std::string{location});
    }

    void exit(std::size_t status, std::size_t read)
    {
        if (json_) put_json({{"event", "exit"}, {"status", status}, {"offset", read}});
        else put_text("exit " + std::to_string(status) + " after " + std::to_string(read) + " bytes");
    }

    std::string_view source_;
    bool json_;
    const std::function<void(std::string_view)>& write_;
    std::vector<std::size_t> line_starts_;
    std::vector<std::string_view> listing_lines_;
    std::map<std::size_t, std::string> names_;
    std::vector<std::string> stack_;
    std::size_t read_ = 0;
    std::string told_;
    std::size_t line_number_ = 0;
    std::string_view line_;
};

}  // namespace

void tell_trace(std::string_view trace, std::string_view source, std::string_view listing, bool json,
                const std::function<void(std::string_view)>& write)
{
    TraceTeller teller{source, listing, json, write};
    TraceEventReader reader{[&](const TraceEvent& event) { teller.tell(event, reader.line_number(), reader.line()); }};
    // The last partial block is flushed only after a whole trace. Otherwise refused() tells two
    // failures apart: a line that could not be read, and a trace that stopped before its exit
    // event.
    if (reader.take(trace) && reader.finish()) return teller.flush();
    if (reader.refused()) unreadable(reader.line_number(), reader.line());
    throw Failure{onepass_status::compiler_failure,
                  "the trace variant's trace ends before its exit, after line " + std::to_string(reader.line_number())};
}
