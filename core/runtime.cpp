/*
 * Carries standard input and output between the process and its buffers, and ends the run.
 * start_run comes first, since it chooses the output mode that the writing routines consult. Input
 * arrives through refill a block at a time; output gathers in output_buffer until a block is full
 * or the run ends, except in immediate mode. The signal handler only sets a flag, which is looked
 * at around reads and writes, so a keyboard break ends the run from ordinary code. Normal ends,
 * breaks and run-time stops all leave through end_with_status.
 */
#include "runtime.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int short_write_to_file = 101;
constexpr int keyboard_break_status = 255;

volatile std::sig_atomic_t break_requested = 0;

enum class OutputMode { immediate, blocks_to_file, blocks_to_stream };
OutputMode output_mode = OutputMode::blocks_to_stream;

// The block being filled is output_buffer, beside write_output in the header.

extern "C" void note_keyboard_break(int) { break_requested = 1; }

void install_signal_handlers()
{
    struct sigaction on_break{};
    on_break.sa_handler = note_keyboard_break;
    sigemptyset(&on_break.sa_mask);
    // No SA_RESTART: a read waiting on a terminal must return to notice the
    // break. A second break, should the first hang in a write, kills outright.
    on_break.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &on_break, nullptr);
    // A closed pipe or a file size limit is a failed write, not a death.
    std::signal(SIGPIPE, SIG_IGN);
    // With both signals ignored, write fails with EPIPE or EFBIG instead, and pass_on returns that
    // errno as the stop number.
    std::signal(SIGXFSZ, SIG_IGN);
}

OutputMode detect_output_mode()
{
    struct stat status{};
    if (fstat(STDOUT_FILENO, &status) != 0) return OutputMode::blocks_to_stream;
    if (S_ISCHR(status.st_mode)) return OutputMode::immediate;
    if (S_ISREG(status.st_mode)) return OutputMode::blocks_to_file;
    return OutputMode::blocks_to_stream;
}

// Hands the bytes to the host; 0 when all went, else the stop number.
int pass_on(const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, length);
        if (written < 0) {
            // An interrupted write is simply tried again, even after a break; pass_on_or_stop
            // looks at the flag once the bytes are through.
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return short_write_to_file;
        // A pipe or terminal that takes only part is offered the rest, but a regular file that
        // does so counts as full.
        if (output_mode == OutputMode::blocks_to_file && static_cast<std::size_t>(written) < length)
            return short_write_to_file;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

int pass_on_pending()
{
    const std::size_t length = output_buffer::length;
    // Cleared before the write, so that a stop caused by this very write finds nothing pending and
    // does not send the same bytes twice.
    output_buffer::length = 0;
    return pass_on(output_buffer::block, length);
}

void write_stop_message(int number, const std::source_location& where)
{
    std::string_view file = where.file_name();
    file = file.substr(file.find_last_of('/') + 1);
    // The segment is a 16-bit hash of the file name without its directories, so it does not depend
    // on where the source was built; the offset is the low 16 bits of the line number.
    unsigned segment = 0x811c;
    for (const char c : file) segment = ((segment ^ static_cast<unsigned char>(c)) * 0x193) & 0xFFFF;

    char message[64];
    const int length = std::snprintf(message, sizeof message, "Runtime error %03d at %04X:%04X.\r\n", number,
                                     segment, static_cast<unsigned>(where.line() & 0xFFFF));
    // The stream may be the very thing that failed; then the status alone tells.
    static_cast<void>(pass_on(message, static_cast<std::size_t>(length)));
}

[[noreturn]] void end_with_status(int status)
{
    std::exit(status & 0xFF);
}

[[noreturn]] void stop_for_keyboard_break()
{
    // The result is ignored: a break ends with its own status even when the pending bytes cannot
    // be written.
    pass_on_pending();
    end_with_status(keyboard_break_status);
}

void notice_keyboard_break()
{
    if (break_requested) stop_for_keyboard_break();
}

[[noreturn]] void stop_for_failed_stream(int number, const std::source_location& where)
{
    // Drops what is pending, so that stop_run does not try the failed stream with it again and
    // replace the number.
    output_buffer::length = 0;
    stop_run(number, where);
}

void pass_on_or_stop(const char* data, std::size_t length,
                     const std::source_location& where = std::source_location::current())
{
    notice_keyboard_break();
    const int failure = pass_on(data, length);
    // Looked at before the failure, so a break that arrives during a failing write ends the run as
    // a break.
    if (break_requested) stop_for_keyboard_break();
    if (failure != 0) stop_for_failed_stream(failure, where);
}

}  // namespace

void start_run()
{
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
    // End of input is final: read is not called again, even on a terminal that could deliver more
    // after it.
    if (exhausted) return false;
    notice_keyboard_break();
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, bytes, capacity);
        if (got > 0) {
            position = 0;
            filled = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) {
            exhausted = true;
            // position and filled stay equal here, so later calls of read_source_byte come back to
            // refill and get 26 again.
            return false;
        }
        if (errno != EINTR) stop_run(errno, std::source_location::current());
        notice_keyboard_break();
    }
}

void output_buffer::write_through(std::string_view bytes)
{
    if (output_mode == OutputMode::immediate) {
        pass_on_or_stop(bytes.data(), bytes.size());
        return;
    }
    while (!bytes.empty()) {
        // With 100 bytes in the block and 60 to add, 28 complete it and are passed on with it; the
        // other 32 start the next block.
        const std::size_t taken = std::min(bytes.size(), output_block_size - length);
        std::memcpy(block + length, bytes.data(), taken);
        length += taken;
        bytes.remove_prefix(taken);
        if (length == output_block_size) {
            length = 0;
            pass_on_or_stop(block, output_block_size);
        }
    }
}

void end_run(int status)
{
    notice_keyboard_break();
    // Output that cannot be written turns even a successful end into a run-time stop with the
    // failure's number.
    if (const int failure = pass_on_pending(); failure != 0)
        stop_for_failed_stream(failure, std::source_location::current());
    end_with_status(status);
}

void stop_run(int number, const std::source_location& where)
{
    // A failed flush takes over the number: stop 202 on a closed pipe is reported, and ends, as
    // EPIPE.
    if (const int failure = pass_on_pending(); failure != 0) number = failure;
    write_stop_message(number, where);
    end_with_status(number);
}
