// The tools' trace reader on its own: each event's fields, every way a line
// can fail to be one, and a trace handed over in pieces that cut its lines
// anywhere.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "trace_events.h"

namespace {

using Kind = TraceEvent::Kind;

// A field the event does not carry is expected as 0 or as an empty text.
struct EventRow {
    const char* line;
    Kind kind;
    std::size_t first, second;
    const char* text;
};

// The quotes make blanks at the ends of a line visible in a failure.
void PrintTo(const EventRow& row, std::ostream* out) { *out << '"' << row.line << '"'; }

class TraceEventLine : public testing::TestWithParam<EventRow> {};

TEST_P(TraceEventLine, GivesItsFields)
{
    const EventRow& row = GetParam();
    const std::optional<TraceEvent> event = read_trace_event(row.line);
    // Asserted, not expected, since the checks below dereference the event.
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, row.kind);
    EXPECT_EQ(event->first, row.first);
    EXPECT_EQ(event->second, row.second);
    EXPECT_EQ(event->text, row.text);
}

// 255 is the largest byte a read can report. The address of a stop is kept as text, so its second
// number stays 0.
INSTANTIATE_TEST_SUITE_P(EveryKind, TraceEventLine,
                         testing::Values(EventRow{"r 97", Kind::byte_read, 97, 0, ""},
                                         EventRow{"r 255", Kind::byte_read, 255, 0, ""},
                                         EventRow{"e 4", Kind::end_read, 4, 0, ""},
                                         EventRow{"s 0", Kind::end_seen, 0, 0, ""},
                                         EventRow{"n 51 next_char", Kind::routine_named, 51, 0, "next_char"},
                                         EventRow{"> 20 520", Kind::frame_entered, 20, 520, ""},
                                         EventRow{"! 7 65100", Kind::frame_refused, 7, 65100, ""},
                                         EventRow{"<", Kind::frame_left, 0, 0, ""},
                                         EventRow{"l 12 3456", Kind::line_written, 12, 3456, ""},
                                         EventRow{"stop 202 81C5:0040", Kind::stop_written, 202, 0, "81C5:0040"},
                                         EventRow{"exit 0 4", Kind::process_exit, 0, 4, ""}));

// Covers a byte over 255, doubled, trailing and missing blanks, signs, hex, fields too few or too
// many, and a number too large for any size. The version line is refused too: it is the reader's
// affair, not an event.
TEST(TraceEventLine, RefusesWhatIsNoneOfTheFormats)
{
    for (const char* line : {"", " ", "x 1", "r", "r 256", "r 97 ", "r  97", "r +97", "r 0x61", "r 9a", "e", "n 5",
                             "n 5 ", "> 1", "> 1 2 3", "< ", "< 1", "l 1", "stop 202", "exit 0", "exit 0 4 5",
                             "onepass-trace 1", "r 99999999999999999999999"})
        EXPECT_FALSE(read_trace_event(line)) << '"' << line << '"';
}

TEST(TraceEventLine, TakesANumberUpToTheLargestSizeAndNoMore)
{
    const std::string largest = std::to_string(std::numeric_limits<std::size_t>::max());
    std::string one_over = largest;
    ++one_over.back();  // the largest size ends in 5
    const std::optional<TraceEvent> event = read_trace_event("e " + largest);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->first, std::numeric_limits<std::size_t>::max());
    EXPECT_FALSE(read_trace_event("e " + one_over));
    // With 64-bit sizes this is 8446744073709551615 times ten. The product wraps to
    // 10680464442257309686, larger than the value before it, so a check that only looks for a
    // shrinking result would let it pass.
    EXPECT_FALSE(read_trace_event("e 0" + largest.substr(1) + "0"));
}

// What the reader made of a trace: whether it took every piece handed over, whether finish found
// the trace complete, the events in order, and the line it stood at afterwards.
struct Read {
    bool taken;
    bool whole;
    std::vector<Kind> kinds;
    std::size_t line_number;
    std::string line;
};

// The trace handed over in pieces of `piece` bytes.
Read read_in_pieces(std::string_view trace, std::size_t piece)
{
    // Starts as taken so that the loop is entered; the first refused piece ends it. finish is
    // called even then, and must neither call the trace whole nor lose the refused line.
    Read read{true, false, {}, 0, {}};
    TraceEventReader reader{[&](const TraceEvent& event) { read.kinds.push_back(event.kind); }};
    for (std::size_t at = 0; at < trace.size() && read.taken; at += piece) read.taken = reader.take(trace.substr(at, piece));
    read.whole = reader.finish();
    read.line_number = reader.line_number();
    read.line = reader.line();
    return read;
}

// Seven lines but six events, since the version line is checked without being passed on.
constexpr std::string_view whole_trace = "onepass-trace 1\nn 3 next_char\n> 3 8\nr 97\n<\nl 1 1\nexit 0 1\n";

TEST(TraceEventReader, ReadsAWholeTraceCutAnywhere)
{
    // From single bytes, which cut every line, to a piece longer than the trace, which hands it
    // over in one go.
    for (const std::size_t piece : {1, 2, 5, 16, 1000}) {
        const Read read = read_in_pieces(whole_trace, piece);
        EXPECT_TRUE(read.taken && read.whole) << piece;
        EXPECT_EQ(read.kinds, (std::vector<Kind>{Kind::routine_named, Kind::frame_entered, Kind::byte_read,
                                                 Kind::frame_left, Kind::line_written, Kind::process_exit}))
            << piece;
    }
}

struct RefusedRow {
    std::string trace;
    std::size_t line_number;  // of the line refused
    std::string line;
};

// The rows are a wrong version, a missing one, a malformed event, an event and a second exit after
// the exit, a line too long, of which the first 512 bytes are kept, and a last line without its
// newline.
TEST(TraceEventReader, RefusesAtTheFirstLineNotOfTheFormat)
{
    const std::string long_name(600, 'x');
    const std::vector<RefusedRow> rows = {
        {"onepass-trace 2\nexit 0 0\n", 1, "onepass-trace 2"},
        {"r 97\nexit 0 1\n", 1, "r 97"},
        {"onepass-trace 1\nr 97\nr x\nexit 0 1\n", 3, "r x"},
        {"onepass-trace 1\nexit 0 0\nr 97\n", 3, "r 97"},
        {"onepass-trace 1\nexit 0 0\nexit 0 0\n", 3, "exit 0 0"},
        {"onepass-trace 1\nn 1 " + long_name + "\nexit 0 0\n", 2, ("n 1 " + long_name).substr(0, 512)},
        {"onepass-trace 1\nexit 0 0", 2, "exit 0 0"},
    };
    for (const RefusedRow& row : rows)
        for (const std::size_t piece : {1, 7, 4096}) {
            const Read read = read_in_pieces(row.trace, piece);
            // Checks whole rather than taken, because a missing last newline shows only at finish.
            // The line number must be the same for every piece size, even when later lines arrive
            // in the same piece.
            EXPECT_FALSE(read.whole) << row.trace;
            EXPECT_EQ(read.line_number, row.line_number) << row.trace;
            EXPECT_EQ(read.line, row.line) << row.trace;
        }
}

// Every line here is well formed, so each piece is taken and the event delivered; only finish can
// tell that the exit never came.
TEST(TraceEventReader, ATraceWithoutItsExitIsNotWhole)
{
    const Read read = read_in_pieces("onepass-trace 1\nr 97\n", 3);
    EXPECT_TRUE(read.taken);
    EXPECT_FALSE(read.whole);
    EXPECT_EQ(read.kinds, std::vector<Kind>{Kind::byte_read});
}

}  // namespace
