// The trace variants' reports: one line of text per event on descriptor 3,
// in the format docs/trace-format.md describes.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "stack_budget.h"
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

// Room for one event but a routine's name.
constexpr std::size_t longest_event = 64;

void make_room(std::size_t size)
{
    if (pending_length + size > sizeof pending) flush();
}

// make_room has left room for the text; the bound keeps the copy inside the
// buffer whatever a caller did.
void put(std::string_view text)
{
    const std::size_t taken = std::min(text.size(), sizeof pending - pending_length);
    std::memcpy(pending + pending_length, text.data(), taken);
    pending_length += taken;
}

void put_number(unsigned long n)
{
    const auto end = std::to_chars(pending + pending_length, pending + sizeof pending, n).ptr;
    pending_length = static_cast<std::size_t>(end - pending);
}

// An event of a kind and one or two numbers, on its line.
void put_event(std::string_view kind, unsigned long n)
{
    make_room(longest_event);
    put(kind);
    put_number(n);
    put("\n");
}

void put_event(std::string_view kind, unsigned long n, unsigned long m)
{
    make_room(longest_event);
    put(kind);
    put_number(n);
    put(" ");
    put_number(m);
    put("\n");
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
        put("n ");
        put_number(routine_numbers[slot]);
        put(" ");
        put(name);
        put("\n");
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
    if (tracing) put("onepass-trace 1\n");
    else std::fprintf(stderr, "trace: descriptor %d is not open; no trace is written\n", trace_descriptor);
    return tracing;
}();

}  // namespace

void trace_source_byte_read(unsigned char byte)
{
    if (!tracing) return;
    put_event("r ", byte);
    ++bytes_read;
}

void trace_source_end_read()
{
    if (tracing) put_event("e ", bytes_read);
}

void trace_source_end_seen()
{
    if (tracing) put_event("s ", bytes_read);
}

void trace_output_written(std::string_view bytes)
{
    if (!tracing) return;
    for (const char c : bytes)
        if (c == '\n') put_event("l ", ++lines_written, bytes_read);
}

void trace_frame_entered(const std::source_location& routine, int stack_pointer_after)
{
    if (!tracing) return;
    if (active_count < most_frames) ++active_count;
    put_event("> ", routine_number(routine), depth_at(stack_pointer_after));
}

void trace_frame_refused(const std::source_location& routine, int stack_pointer_wanted)
{
    if (tracing) put_event("! ", routine_number(routine), depth_at(stack_pointer_wanted));
}

void trace_frame_left()
{
    if (!tracing || active_count == 0) return;
    --active_count;
    make_room(longest_event);
    put("<\n");
}

void trace_stop_written(int number, unsigned segment, unsigned offset)
{
    if (!tracing) return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "stop %03d %04X:%04X\n", number, segment, offset);
    make_room(longest_event);
    put({text, static_cast<std::size_t>(length)});
}

void end_process(int status)
{
    if (tracing) {
        put_event("exit ", static_cast<unsigned long>(status), bytes_read);
        flush();
    }
    std::exit(status);
}
