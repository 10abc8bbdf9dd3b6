// The trace variants' reports: one line of text per event on descriptor 3,
// in the format of trace_format.h (docs/trace-format.md).

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <unistd.h>

#include "runtime.h"
#include "stack_budget.h"
#include "trace_format.h"
#include "trace_hooks.h"

namespace {

constexpr int trace_descriptor = 3;

bool tracing = false;
unsigned long bytes_read = 0;
unsigned long lines_written = 0;

// The routines met so far, found by the address of the name their
// source_location holds; a routine is numbered and named on its first
// entry, in order, so that every build of a program (whatever its
// addresses, whichever compiler built it) writes the same trace.
constexpr std::size_t routine_slots = 256;
const char* routine_names[routine_slots];
unsigned routine_numbers[routine_slots];
unsigned routine_count = 0;

// The routines whose frames are taken, innermost last; every frame charges
// at least the linkage, so the stack holds no more than this many.
constexpr int most_frames = stack_size / call_linkage;
int active_count = 0;

char pending[1 << 16];
std::size_t pending_length = 0;

void give_up(int error)
{
    tracing = false;
    std::fprintf(stderr, "trace: cannot write descriptor %d: %s; the trace stops here\n", trace_descriptor,
                 std::strerror(error));
}

bool room_now()
{
    pollfd trace{trace_descriptor, POLLOUT, 0};
    return poll(&trace, 1, 0) == 1 && (trace.revents & POLLOUT) != 0;
}

// A descriptor left non-blocking is waited on, not failed; a signal ends the
// wait too, so that a break is still seen.
void await_room()
{
    pollfd trace{trace_descriptor, POLLOUT, 0};
    static_cast<void>(poll(&trace, 1, -1));
}

// No reader of the trace holds up a keyboard break: once one has come, the
// trace goes on only while descriptor 3 takes it without a wait, in pieces
// that a pipe with room takes whole, and ends, without a word, at the first
// that would wait. The run then ends as the program's own does.
// The least a pipe with room takes whole, on every POSIX host (PIPE_BUF's
// lower bound); WASI names no PIPE_BUF.
constexpr std::size_t whole_pipe_write = 512;

void flush()
{
    std::size_t done = 0;
    while (tracing && done < pending_length) {
        const bool after_break = break_requested();
        if (after_break && !room_now()) {
            tracing = false;
            break;
        }
        const std::size_t left = pending_length - done;
        const ssize_t wrote = write(trace_descriptor, pending + done, after_break ? std::min(left, whole_pipe_write) : left);
        if (wrote > 0) done += static_cast<std::size_t>(wrote);
        else if (wrote < 0 && errno == EAGAIN && !after_break) await_room();
        else if (wrote < 0 && errno == EAGAIN) tracing = false;
        else if (wrote < 0 && errno != EINTR) give_up(errno);
    }
    pending_length = 0;
}

// Room for one event but a routine's name.
constexpr std::size_t longest_event = 64;

void make_room(std::size_t size)
{
    if (pending_length + size > sizeof pending) flush();
}

// make_room has left room for the text; the bound keeps the copy inside the
// buffer whatever a caller did. Byte by byte: most texts are one byte, and
// a known one, which the copy then is.
void put(std::string_view text)
{
    for (const char c : text)
        if (pending_length < sizeof pending) pending[pending_length++] = c;
}

void put_number(unsigned long n)
{
    const auto end = std::to_chars(pending + pending_length, pending + sizeof pending, n).ptr;
    pending_length = static_cast<std::size_t>(end - pending);
}

void put_char(char c)
{
    put({&c, 1});
}

// An event of a kind and one or two numbers, on its line; inlined where it
// is called, so that copying the kind, a byte or a few, is a store or two
// and not a call (some million events make a large trace).
[[gnu::always_inline]] inline void put_event(std::string_view kind, unsigned long n)
{
    make_room(longest_event);
    put(kind);
    put_char(trace_format::field_separator);
    put_number(n);
    put_char(trace_format::line_end);
}

[[gnu::always_inline]] inline void put_event(std::string_view kind, unsigned long n, unsigned long m)
{
    make_room(longest_event);
    put(kind);
    put_char(trace_format::field_separator);
    put_number(n);
    put_char(trace_format::field_separator);
    put_number(m);
    put_char(trace_format::line_end);
}

// "void compile_factor()", "void {anonymous}::gen_exit()" and clang's
// "void (anonymous namespace)::gen_exit()" name compile_factor and gen_exit.
std::string_view routine_name(const char* function_name)
{
    constexpr std::string_view anonymous = "(anonymous namespace)";
    std::string_view name = function_name;
    std::size_t parameters = name.find('(');
    while (parameters != std::string_view::npos && name.substr(parameters).starts_with(anonymous))
        parameters = name.find('(', parameters + anonymous.size());
    name = name.substr(0, parameters);
    return name.substr(name.find_last_of(" :") + 1);
}

unsigned routine_number(const std::source_location& routine)
{
    const char* const key = routine.function_name();
    std::size_t slot = (reinterpret_cast<std::uintptr_t>(key) >> 3) % routine_slots;
    while (routine_names[slot] != nullptr && routine_names[slot] != key) slot = (slot + 1) % routine_slots;
    if (routine_names[slot] == nullptr && routine_count < routine_slots - 1) {
        routine_names[slot] = key;
        routine_numbers[slot] = routine_count++;
        const std::string_view name = routine_name(key);
        make_room(longest_event + name.size());
        put(trace_format::routine_named);
        put_char(trace_format::field_separator);
        put_number(routine_numbers[slot]);
        put_char(trace_format::field_separator);
        put(name);
        put_char(trace_format::line_end);
    }
    return routine_numbers[slot];
}

unsigned long depth_at(int stack_pointer)
{
    return static_cast<unsigned long>(stack_size - stack_pointer);
}

// Before main, so before the program opens a descriptor of its own.
[[maybe_unused]] const bool trace_opened = [] {
    tracing = fcntl(trace_descriptor, F_GETFD) != -1;
    if (tracing) {
        put(trace_format::version_line);
        put_char(trace_format::line_end);
    }
    else std::fprintf(stderr, "trace: descriptor %d is not open; no trace is written\n", trace_descriptor);
    return tracing;
}();

}  // namespace

void trace_source_byte_read(unsigned char byte) noexcept
{
    if (!tracing) return;
    put_event(trace_format::byte_read, byte);
    ++bytes_read;
}

void trace_source_end_read() noexcept
{
    if (tracing) put_event(trace_format::end_read, bytes_read);
}

void trace_source_end_seen() noexcept
{
    if (tracing) put_event(trace_format::end_seen, bytes_read);
}

void trace_output_written(std::string_view bytes) noexcept
{
    if (!tracing) return;
    for (const char c : bytes)
        if (c == '\n') put_event(trace_format::line_written, ++lines_written, bytes_read);
}

void trace_frame_entered(const std::source_location& routine, int stack_pointer_after) noexcept
{
    if (!tracing) return;
    if (active_count < most_frames) ++active_count;
    put_event(trace_format::frame_entered, routine_number(routine), depth_at(stack_pointer_after));
}

void trace_frame_refused(const std::source_location& routine, int stack_pointer_wanted) noexcept
{
    if (tracing) put_event(trace_format::frame_refused, routine_number(routine), depth_at(stack_pointer_wanted));
}

void trace_frame_left() noexcept
{
    if (!tracing || active_count == 0) return;
    --active_count;
    make_room(longest_event);
    put(trace_format::frame_left);
    put_char(trace_format::line_end);
}

void trace_stop_written(int number, unsigned segment, unsigned offset) noexcept
{
    if (!tracing) return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%03d %04X:%04X", number, segment, offset);
    make_room(longest_event);
    put(trace_format::stop_written);
    put_char(trace_format::field_separator);
    put({text, static_cast<std::size_t>(length)});
    put_char(trace_format::line_end);
}

void end_process(int status) noexcept
{
    if (tracing) {
        put_event(trace_format::process_exit, static_cast<unsigned long>(status), bytes_read);
        flush();
    }
    std::exit(status);
}
