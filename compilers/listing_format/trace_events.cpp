#include "trace_events.h"

#include <array>
#include <limits>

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

// The events that come by the thousand first, the most frequent first.
constexpr std::array<EventForm, 10> event_forms{{
    {trace_format::frame_entered, Kind::frame_entered, 2, false},
    {trace_format::frame_left, Kind::frame_left, 0, false},
    {trace_format::byte_read, Kind::byte_read, 1, false},
    {trace_format::line_written, Kind::line_written, 2, false},
    {trace_format::end_read, Kind::end_read, 1, false},
    {trace_format::end_seen, Kind::end_seen, 1, false},
    {trace_format::routine_named, Kind::routine_named, 1, true},
    {trace_format::frame_refused, Kind::frame_refused, 2, false},
    {trace_format::stop_written, Kind::stop_written, 1, true},
    {trace_format::process_exit, Kind::process_exit, 2, false},
}};

// Where the field that starts at `at` ends: at its separator, a line end, or
// the end of the text. A plain scan: a field is a few bytes, fewer than a
// call to memchr costs.
const char* field_end(const char* at, const char* end)
{
    while (at != end && *at != trace_format::field_separator && *at != trace_format::line_end) ++at;
    return at;
}

// The one-byte names by their byte, for the events that come by the
// thousand; the others are compared byte by byte (fewer than a call to
// memcmp costs).
constexpr auto forms_by_byte = [] {
    std::array<const EventForm*, 256> table{};
    for (const EventForm& form : event_forms)
        if (form.name.size() == 1) table[static_cast<unsigned char>(form.name[0])] = &form;
    return table;
}();

const EventForm* form_named(std::string_view name)
{
    if (name.size() == 1) return forms_by_byte[static_cast<unsigned char>(name[0])];
    for (const EventForm& form : event_forms) {
        if (form.name.size() != name.size()) continue;
        std::size_t same = 0;
        while (same < name.size() && form.name[same] == name[same]) ++same;
        if (same == name.size()) return &form;
    }
    return nullptr;
}

// The whole number after the separator at `at`, up to the field's end; `at`
// is left on what follows it. Digits only, and no more than a size holds.
bool read_number(const char*& at, const char* end, std::size_t& value)
{
    if (at == end || *at != trace_format::field_separator) return false;
    const char* const start = ++at;
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    value = 0;
    for (; at != end && *at >= '0' && *at <= '9'; ++at) {
        const auto digit = static_cast<std::size_t>(*at - '0');
        if (value > most / 10 || (value == most / 10 && digit > most % 10)) return false;
        value = value * 10 + digit;
    }
    return at != start && at == field_end(at, end);
}

// The event that starts at `at`, read up to its line end or the end of the
// text, whichever comes first: where it ends, or nothing when it is none of
// the format's. One pass over its bytes, as a trace is millions of them.
const char* read_event(const char* at, const char* end, TraceEvent& event)
{
    const char* const name_end = field_end(at, end);
    const EventForm* const form = form_named({at, static_cast<std::size_t>(name_end - at)});
    if (form == nullptr) return nullptr;
    event = {form->kind, 0, 0, {}};
    at = name_end;
    std::size_t* const numbers[] = {&event.first, &event.second};
    for (int k = 0; k < form->numbers; ++k)
        if (!read_number(at, end, *numbers[k])) return nullptr;
    if (form->text) {
        if (at == end || *at != trace_format::field_separator) return nullptr;
        const char* const text = at + 1;
        at = field_end(text, end);
        if (at == text) return nullptr;
        event.text = {text, static_cast<std::size_t>(at - text)};
    }
    if (at != end && *at != trace_format::line_end) return nullptr;
    if (form->kind == Kind::byte_read && event.first > 255) return nullptr;
    return at;
}

}  // namespace

std::optional<TraceEvent> read_trace_event(std::string_view line)
{
    const char* const end = line.data() + line.size();
    TraceEvent event{};
    if (read_event(line.data(), end, event) != end) return std::nullopt;
    return event;
}

bool TraceEventReader::take(std::string_view bytes)
{
    while (!refused_ && !bytes.empty()) {
        if (partial_.empty() && line_number_ > 0 && !exited_ && take_whole_event(bytes)) continue;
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

// The common case, read in one pass: a whole event line at the start of
// bytes, after the version line and before the exit. Anything else (a line
// cut between two pieces, too long, or not of the format) is left to the
// line-by-line path, which reads or refuses it as a line.
bool TraceEventReader::take_whole_event(std::string_view& bytes)
{
    const char* const start = bytes.data();
    TraceEvent event{};
    const char* const line_end = read_event(start, start + bytes.size(), event);
    if (line_end == nullptr || line_end == start + bytes.size()) return false;
    const auto length = static_cast<std::size_t>(line_end - start);
    if (length > trace_format::longest_line) return false;
    ++line_number_;
    exited_ = event.kind == Kind::process_exit;
    current_ = {start, length};
    on_event_(event);
    current_ = {};
    bytes.remove_prefix(length + 1);
    return true;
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
