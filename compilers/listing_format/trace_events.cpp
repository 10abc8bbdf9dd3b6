#include "trace_events.h"

#include <array>
#include <charconv>

namespace {

using Kind = TraceEvent::Kind;

// What follows each event's first field: how many numbers, and whether a
// text ends the line.
struct EventForm {
    std::string_view name;
    Kind kind;
    int numbers;
    bool text;
};

constexpr std::array<EventForm, 10> event_forms{{
    {trace_format::byte_read, Kind::byte_read, 1, false},
    {trace_format::end_read, Kind::end_read, 1, false},
    {trace_format::end_seen, Kind::end_seen, 1, false},
    {trace_format::routine_named, Kind::routine_named, 1, true},
    {trace_format::frame_entered, Kind::frame_entered, 2, false},
    {trace_format::frame_refused, Kind::frame_refused, 2, false},
    {trace_format::frame_left, Kind::frame_left, 0, false},
    {trace_format::line_written, Kind::line_written, 2, false},
    {trace_format::stop_written, Kind::stop_written, 1, true},
    {trace_format::process_exit, Kind::process_exit, 2, false},
}};

// The next field and the rest after its separator; false when none is left.
bool next_field(std::string_view& rest, std::string_view& field)
{
    if (rest.data() == nullptr) return false;
    const std::size_t end = rest.find(trace_format::field_separator);
    field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return true;
}

bool whole_number(std::string_view field, std::size_t& value)
{
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return !field.empty() && error == std::errc{} && end == field.data() + field.size();
}

}  // namespace

std::optional<TraceEvent> read_trace_event(std::string_view line)
{
    std::string_view rest = line.empty() ? std::string_view{"", 0} : line;
    std::string_view name;
    next_field(rest, name);
    for (const EventForm& form : event_forms) {
        if (form.name != name) continue;
        TraceEvent event{form.kind, 0, 0, {}};
        std::size_t* const numbers[] = {&event.first, &event.second};
        std::string_view field;
        for (int k = 0; k < form.numbers; ++k)
            if (!next_field(rest, field) || !whole_number(field, *numbers[k])) return std::nullopt;
        if (form.text && (!next_field(rest, event.text) || event.text.empty())) return std::nullopt;
        if (rest.data() != nullptr) return std::nullopt;
        if (form.kind == Kind::byte_read && event.first > 255) return std::nullopt;
        return event;
    }
    return std::nullopt;
}

bool TraceEventReader::take(std::string_view bytes)
{
    while (!refused_ && !bytes.empty()) {
        const std::size_t end = bytes.find(trace_format::line_end);
        const std::string_view piece = bytes.substr(0, end);
        if (partial_.size() + piece.size() > trace_format::longest_line) {
            ++line_number_;
            refuse(partial_ + std::string{piece});
            break;
        }
        if (end == std::string_view::npos) {
            partial_.append(piece);
            break;
        }
        bytes.remove_prefix(end + 1);
        if (partial_.empty()) {
            read_line(piece);
        } else {
            partial_.append(piece);
            const std::string whole = std::move(partial_);
            partial_.clear();
            read_line(whole);
        }
    }
    return !refused_;
}

bool TraceEventReader::finish()
{
    if (!refused_ && !partial_.empty()) {
        ++line_number_;
        refuse(std::string{partial_});
    }
    return !refused_ && exited_;
}

void TraceEventReader::read_line(std::string_view text)
{
    ++line_number_;
    if (line_number_ == 1) {
        if (text != trace_format::version_line) refuse(text);
        return;
    }
    const std::optional<TraceEvent> event = read_trace_event(text);
    if (!event || exited_) return refuse(text);
    exited_ = event->kind == Kind::process_exit;
    current_ = text;
    on_event_(*event);
    current_ = {};
}

void TraceEventReader::refuse(std::string_view text)
{
    refused_ = true;
    partial_ = std::string{text.substr(0, trace_format::longest_line)};
}
