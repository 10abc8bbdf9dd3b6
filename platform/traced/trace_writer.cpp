// The trace variants' reports: one line of text per event on descriptor 3,
// in the format docs/trace-format.md describes.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "stack_budget.h"
#include "trace_hooks.h"

namespace {

constexpr int trace_descriptor = 3;

// Set before main from whether the descriptor is open. give_up clears it for good, and the hooks
// below do nothing while it is false.
bool tracing = false;
// Doubles as the offset of the next byte: the first read event carries 0, and the count goes up
// only after that event is written.
unsigned long bytes_read = 0;
unsigned long lines_written = 0;

// The routines whose frames are taken, innermost last; every frame charges
// at least the linkage, so the stack holds no more than this many.
constexpr int most_frames = stack_size / call_linkage;
// Views into the function_name() strings, which have static storage, so no copies are needed.
std::string_view active_routines[most_frames];
int active_count = 0;

char pending[1 << 16];
std::size_t pending_length = 0;

void give_up(int error)
{
    tracing = false;
    std::fprintf(stderr, "trace: cannot write descriptor %d: %s; the trace stops here\n", trace_descriptor,
                 std::strerror(error));
}

// write may take only part of the buffer, so the loop goes on from where it ended, and an EINTR is
// simply tried again. After any other error give_up ends the loop and the rest is dropped.
void flush()
{
    std::size_t done = 0;
    while (tracing && done < pending_length) {
        const ssize_t wrote = write(trace_descriptor, pending + done, pending_length - done);
        if (wrote > 0) done += static_cast<std::size_t>(wrote);
        else if (wrote < 0 && errno != EINTR) give_up(errno);
    }
    pending_length = 0;
}

// Text must be no longer than the buffer, as it is copied without another check after the flush.
// flush empties the buffer even when writing failed, so the copy still starts at 0.
void put(std::string_view text)
{
    if (pending_length + text.size() > sizeof pending) flush();
    std::memcpy(pending + pending_length, text.data(), text.size());
    pending_length += text.size();
}

void put_number(unsigned long n)
{
    // The largest 64-bit value has 20 digits, so to_chars has room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    put({digits, static_cast<std::size_t>(end - digits)});
}

// With an empty kind it finishes a line already begun: after "read " and 0, byte 65 adds " 65",
// giving "read 0 65".
void put_event(std::string_view kind, unsigned long n)
{
    put(kind);
    put(" ");
    put_number(n);
    put("\n");
}

// "void compile_factor()" and "void {anonymous}::gen_exit()" name
// compile_factor and gen_exit.
std::string_view routine_name(const std::source_location& routine)
{
    std::string_view name = routine.function_name();
    // Parameters go first, since their types may hold spaces and colons that the search below
    // would find. With no space or colon left, npos + 1 wraps to 0 and the whole name stays.
    name = name.substr(0, name.find('('));
    return name.substr(name.find_last_of(" :") + 1);
}

void put_frame(std::string_view kind, std::string_view name, int stack_pointer)
{
    put(kind);
    put(" ");
    put(name);
    put(" ");
    put_number(static_cast<unsigned long>(stack_size - stack_pointer));
    put("\n");
}

// Before main, so before the program opens a descriptor of its own.
[[maybe_unused]] const bool trace_opened = [] {
    tracing = fcntl(trace_descriptor, F_GETFD) != -1;
    if (tracing) put("onepass-trace 1\n");
    else std::fprintf(stderr, "trace: descriptor %d is not open; no trace is written\n", trace_descriptor);
    return tracing;
}();

}  // namespace

void trace_source_byte_read(unsigned char byte)
{
    if (!tracing) return;
    put("read ");
    put_number(bytes_read);
    put_event("", byte);
    ++bytes_read;
}

void trace_source_end_read()
{
    if (tracing) put_event("read_end", bytes_read);
}

void trace_source_end_seen()
{
    if (tracing) put_event("saw_end", bytes_read);
}

void trace_output_written(std::string_view bytes)
{
    if (!tracing) return;
    // One write may hold several line ends or none, so lines are counted by '\n'. Each event pairs
    // the line number with the source bytes read by then.
    for (const char c : bytes) {
        if (c != '\n') continue;
        put("line ");
        put_number(++lines_written);
        put_event("", bytes_read);
    }
}

void trace_frame_entered(const std::source_location& routine, int stack_pointer_after)
{
    if (!tracing) return;
    const std::string_view name = routine_name(routine);
    if (active_count < most_frames) active_routines[active_count++] = name;
    put_frame("enter", name, stack_pointer_after);
}

// A refused frame is not pushed on active_routines, so no leave event answers it.
void trace_frame_refused(const std::source_location& routine, int stack_pointer_wanted)
{
    if (tracing) put_frame("refuse", routine_name(routine), stack_pointer_wanted);
}

void trace_frame_left()
{
    if (!tracing || active_count == 0) return;
    put("leave ");
    put(active_routines[--active_count]);
    put("\n");
}

void trace_stop_written(int number, unsigned segment, unsigned offset)
{
    if (!tracing) return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "stop %03d %04X:%04X\n", number, segment, offset);
    put({text, static_cast<std::size_t>(length)});
}

// Events otherwise go out only when the buffer fills, so the flush must come before std::exit,
// which knows nothing of pending.
void end_process(int status)
{
    if (tracing) {
        put("exit ");
        put_number(static_cast<unsigned long>(status));
        put_event("", bytes_read);
        flush();
    }
    std::exit(status);
}
