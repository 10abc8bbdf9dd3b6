#include "runtime.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host_output.h"
#include "host_system.h"
#include "output_ring.h"

namespace {

constexpr int keyboard_break_status = 255;

// Counts keyboard breaks; a write to a pipe or terminal, or a wait for the
// writer, that a break interrupts is given up, unless it flushes the
// output pending when that break was noticed.
constinit std::atomic<unsigned> breaks_seen{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the break handler needs a lock-free counter");
unsigned breaks_dealt_with = 0;

enum class OutputMode { immediate, blocks_to_file, blocks_to_stream };
OutputMode output_mode = OutputMode::blocks_to_stream;

// The writer thread starts with the first whole block, so that a run that
// writes less never starts it; when it cannot start, whole blocks are
// written from the compiling thread.
enum class Writer { not_started, running, unavailable };
Writer writer = Writer::not_started;

// Whole blocks reported as failed are reported from here, whenever the
// compiling thread learns of it.
const std::source_location whole_block_write = std::source_location::current();

// The block being filled is output_buffer, beside write_output in the header.

// Called from the signal handler.
void note_keyboard_break()
{
    breaks_seen.fetch_add(1);
    output_ring::wake_from_signal();
}

bool break_requested()
{
    return breaks_seen.load(std::memory_order_relaxed) != 0;
}

host_output::GiveUp on_further_break()
{
    return {&breaks_seen, breaks_dealt_with};
}

// A closed pipe or a file size limit is a failed write, not a death.
void install_signal_handlers()
{
    host_system::catch_signals(note_keyboard_break);
}

OutputMode detect_output_mode()
{
    struct stat status{};
    if (fstat(STDOUT_FILENO, &status) != 0) return OutputMode::blocks_to_stream;
    if (S_ISCHR(status.st_mode)) return OutputMode::immediate;
    if (S_ISREG(status.st_mode)) return OutputMode::blocks_to_file;
    return OutputMode::blocks_to_stream;
}

int flush_now(const char* data, std::size_t length)
{
    return host_output::write_all(data, length, output_mode == OutputMode::blocks_to_file, on_further_break());
}

int flush_queued_blocks()
{
    return writer == Writer::running ? output_ring::wait_until_all_written(on_further_break()) : 0;
}

// Every queued block, then the partly filled one; the writer has ended after.
int flush_pending()
{
    const int failure = flush_queued_blocks();
    output_ring::stop();
    // Whatever follows (a stop message) is written in place.
    if (writer == Writer::running) writer = Writer::unavailable;
    const std::size_t length = output_buffer::length;
    output_buffer::length = 0;
    if (failure != 0) return failure;
    return flush_now(output_buffer::block, length);
}

void write_stop_message(int number, const std::source_location& where)
{
    std::string_view file = where.file_name();
    file = file.substr(file.find_last_of('/') + 1);
    unsigned segment = 0x811c;
    for (const char c : file) segment = ((segment ^ static_cast<unsigned char>(c)) * 0x193) & 0xFFFF;
    trace_stop_written(number, segment, where.line() & 0xFFFF);
    char message[64];
    const int length = std::snprintf(message, sizeof message, stop_line_format, number, segment,
                                     static_cast<unsigned>(where.line() & 0xFFFF));
    // The stream may be the very thing that failed; then the status alone tells.
    static_cast<void>(flush_now(message, static_cast<std::size_t>(length)));
}

// The process ends only once the writer thread has.
[[noreturn]] void end_with_status(int status)
{
    output_ring::stop();
    end_process(status & 0xFF);
}

// Pending output goes out first, unless a further break gives that up too.
[[noreturn]] void stop_for_keyboard_break()
{
    breaks_dealt_with = breaks_seen.load();
    flush_pending();
    end_with_status(keyboard_break_status);
}

void notice_keyboard_break()
{
    if (break_requested()) stop_for_keyboard_break();
}

[[noreturn]] void stop_for_failed_stream(int number, const std::source_location& where)
{
    output_buffer::length = 0;
    stop_run(number, where);
}

// After a flush, or a wait for one: a break that interrupted it
// ends the run at once, without waiting for output that cannot go.
void check_flushed(int result, const std::source_location& where)
{
    if (result == host_output::given_up) end_with_status(keyboard_break_status);
    notice_keyboard_break();
    if (result != 0) stop_for_failed_stream(result, where);
}

// Once per whole block; apart from flush_through, which is cold.
[[gnu::hot, gnu::noinline]] void flush_whole_block()
{
    notice_keyboard_break();
    if (writer == Writer::not_started)
        writer = output_ring::start(output_mode == OutputMode::blocks_to_file) ? Writer::running : Writer::unavailable;
    const int result = writer == Writer::running ? output_ring::queue(output_buffer::block, on_further_break())
                                                 : flush_now(output_buffer::block, output_block_size);
    if (result != 0) check_flushed(result, whole_block_write);
}

// True when a read of standard input would return without waiting.
bool input_ready()
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) != 0 && input.revents != 0;
}

// A descriptor the caller left non-blocking is waited on, not failed; a
// signal ends the wait too.
void await_input()
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    static_cast<void>(poll(&input, 1, -1));
}

}  // namespace

void start_run()
{
    // A run before this one in the same process leaves no writer behind.
    output_ring::stop();
    writer = Writer::not_started;
    install_signal_handlers();
    output_mode = detect_output_mode();
    output_buffer::length = 0;
    output_buffer::limit = output_mode == OutputMode::immediate ? 0 : output_block_size;
    source_buffer::position = 0;
    source_buffer::filled = 0;
    source_buffer::exhausted = false;
}

bool source_buffer::refill()
{
    if (exhausted) return false;
    notice_keyboard_break();
    // Whatever waits for input first sees every whole block written.
    if (writer == Writer::running && !input_ready()) check_flushed(flush_queued_blocks(), whole_block_write);
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, bytes, capacity);
        if (got > 0) {
            position = 0;
            filled = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) {
            exhausted = true;
            return false;
        }
        if (errno == EAGAIN) await_input();
        else if (errno != EINTR) stop_run(errno, std::source_location::current());
        notice_keyboard_break();
    }
}

void output_buffer::flush_through(std::string_view bytes)
{
    if (output_mode == OutputMode::immediate) {
        notice_keyboard_break();
        check_flushed(flush_now(bytes.data(), bytes.size()), std::source_location::current());
        return;
    }
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bytes.size(), output_block_size - length);
        std::memcpy(block + length, bytes.data(), taken);
        length += taken;
        bytes.remove_prefix(taken);
        if (length == output_block_size) {
            length = 0;
            flush_whole_block();
        }
    }
}

void end_run(int status)
{
    notice_keyboard_break();
    check_flushed(flush_queued_blocks(), whole_block_write);
    check_flushed(flush_pending(), std::source_location::current());
    end_with_status(status);
}

void stop_run(int number, const std::source_location& where)
{
    if (const int failure = flush_pending(); failure == host_output::given_up)
        end_with_status(keyboard_break_status);
    else if (failure != 0)
        number = failure;
    write_stop_message(number, where);
    end_with_status(number);
}

void catch_run_signals()
{
    install_signal_handlers();
}
