/*
 * Reads the whole listing and writes the results, turning each refusal or stream error into a
 * CommandFailure that carries the matching exit status. While reading, complete lines are charged
 * to a SegmentBudget chunk by chunk, so an oversized listing is refused before its end arrives.
 * Failures leave through fail, which throws and so unwinds to the caller. Only notes ignore a
 * failing write. The closed descriptors have to be filled before any other file is opened.
 */
#include "standard_streams.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "command_failure.h"
#include "exit_status.h"
#include "segment_budget.h"
#include "whole_write.h"

namespace {

std::string_view without_carriage_return(std::string_view line)
{
    // Removes one carriage return at most, so CR LF line ends cost the same as bare LF.
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

void check(std::optional<std::string> refusal)
{
    if (refusal) fail(exit_status::assembler_failure, *refusal);
}

[[noreturn]] void fail_on_stream(int status, const char* what)
{
    // Reads errno, so it has to be called straight after the failing call.
    fail(status, std::string{what} + ": " + std::strerror(errno));
}

}  // namespace

// Each replacement is opened the wrong way round, input write-only and outputs read-only, so a
// later read or write gets EBADF.
void keep_standard_streams_taken()
{
    // Opened in order, each lands on the lowest free descriptor: the closed one.
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (fcntl(stream, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", stream == STDIN_FILENO ? O_WRONLY : O_RDONLY);
}

std::string read_listing()
{
    std::string listing;
    SegmentBudget budget;
    // Start of the first line not yet charged. It outlives the chunk, so a line split over two
    // reads is charged whole.
    std::size_t line_start = 0;
    std::array<char, 65536> chunk;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        // Standard input may be non-blocking: waiting in poll avoids spinning or taking a pause
        // for an error.
        if (got < 0 && errno == EAGAIN) {
            await_stream(STDIN_FILENO, POLLIN);
            continue;
        }
        if (got < 0) fail_on_stream(exit_status::read_failure, "cannot read standard input");
        if (got == 0) break;
        listing.append(chunk.data(), static_cast<std::size_t>(got));
        for (std::size_t end; (end = listing.find('\n', line_start)) != std::string::npos; line_start = end + 1)
            check(budget.take(without_carriage_return(std::string_view{listing}.substr(line_start, end - line_start))));
        // A line still without its end is refused once it is longer than any line can be.
        if (listing.size() - line_start > longest_listing_line + 1)
            check(budget.take(std::string_view{listing}.substr(line_start)));
    }
    // A last line without a newline never entered the loop's search and is charged here.
    if (line_start < listing.size()) check(budget.take(without_carriage_return(std::string_view{listing}.substr(line_start))));
    return listing;
}

void write_standard_output(std::string_view text)
{
    if (!write_fully(STDOUT_FILENO, text)) fail_on_stream(exit_status::write_failure, "cannot write standard output");
}

void write_notes(const std::vector<std::string>& notes)
{
    // A note changes nothing of the run: a failing standard error is let be.
    for (const std::string& note : notes) static_cast<void>(write_fully(STDERR_FILENO, "asmrun: note: " + note + "\n"));
}

void fail(int status, const std::string& message)
{
    throw CommandFailure{status, message};
}
