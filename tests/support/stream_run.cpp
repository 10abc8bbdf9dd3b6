#include "stream_run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "child_process.h"
#include "files.h"
#include "process_state.h"
#include "terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int small_pipe = 4096;
constexpr char end_of_file_key = 4;

// The two ends of a standard stream: the program's, and the test's, which
// feeds the input or drains the output; -1 where there is none.
struct Ends {
    int program = -1;
    int test = -1;
};

void set_nonblocking(int fd)
{
    if (fd >= 0) checked(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), "fcntl");
}

Ends pipe_ends()
{
    int ends[2];
    checked(pipe2(ends, O_CLOEXEC), "pipe");
    return {ends[0], ends[1]};
}

// Types the input before the program starts, so that once it waits in a
// read it has read all of it. The end-of-file key passes on a partly typed
// line; typed again at the start of a line it ends the input. The terminal
// takes typed bytes in the background, and only the count it holds tells
// when it has them all.
void type_ahead(const Terminal& terminal, std::string_view input, bool end_it)
{
    constexpr std::size_t line_buffer = 4095;
    if (input.size() > line_buffer) throw std::invalid_argument("more input than a terminal holds");
    write_all(terminal.master, input);
    if (!input.ends_with('\n')) write_all(terminal.master, {&end_of_file_key, 1});
    if (end_it) write_all(terminal.master, {&end_of_file_key, 1});
    int typed = 0;
    for (int tries = 0; tries < 5000; ++tries) {
        if (ioctl(terminal.slave, FIONREAD, &typed) == 0 && static_cast<std::size_t>(typed) >= input.size()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    throw std::runtime_error("the terminal did not take the input");
}

Ends input_ends(std::string_view input, const StreamSetup& setup)
{
    switch (setup.input) {
    case InputStream::regular_file: {
        const int file = anonymous_file();
        write_all(file, input);
        lseek(file, 0, SEEK_SET);
        return {file, -1};
    }
    case InputStream::pipe: return pipe_ends();
    case InputStream::nonblocking_pipe: {
        const Ends ends = pipe_ends();
        set_nonblocking(ends.program);
        return ends;
    }
    case InputStream::terminal: {
        const Terminal terminal = open_terminal(true);
        type_ahead(terminal, input, setup.after_input == AfterInput::end);
        return {terminal.slave, terminal.master};
    }
    case InputStream::directory: return {checked(open("/", O_RDONLY | O_DIRECTORY), "open of /"), -1};
    case InputStream::closed: return {};
    }
    throw std::invalid_argument("no such input stream");
}

bool output_to_file(const StreamSetup& setup)
{
    return setup.output == OutputStream::regular_file || setup.output == OutputStream::size_limited_file;
}

// For a regular file the test's end is the program's: the test reads the
// file back.
Ends output_ends(const StreamSetup& setup)
{
    switch (setup.output) {
    case OutputStream::regular_file:
    case OutputStream::size_limited_file: return {anonymous_file(), -1};
    case OutputStream::pipe: {
        const Ends ends = pipe_ends();
        return {ends.test, ends.program};
    }
    case OutputStream::pipe_closed_by_reader: {
        const Ends ends = pipe_ends();
        fcntl(ends.test, F_SETPIPE_SZ, small_pipe);
        return {ends.test, ends.program};
    }
    case OutputStream::nonblocking_pipe: {
        const Ends ends = pipe_ends();
        fcntl(ends.test, F_SETPIPE_SZ, small_pipe);
        set_nonblocking(ends.test);
        return {ends.test, ends.program};
    }
    case OutputStream::terminal: {
        const Terminal terminal = open_terminal(false);
        return {terminal.slave, terminal.master};
    }
    case OutputStream::full_device: return {checked(open("/dev/full", O_WRONLY), "open of /dev/full"), -1};
    case OutputStream::closed: return {};
    }
    throw std::invalid_argument("no such output stream");
}

// The test's side of a running program: what it feeds it and what it takes
// from it, through descriptors it polls beside the program's end.
struct Exchange {
    int feed = -1;                 // the input pipe or terminal
    std::string_view unfed;        // input not yet in the pipe
    bool close_when_fed = false;   // the input ends with its last byte
    int drain = -1;                // the output pipe or terminal
    std::size_t drain_limit = std::string::npos;  // the reader closes it after as many bytes
    std::string drained;
    int output_file = -1;
};

void close_feed(Exchange& exchange)
{
    if (exchange.feed >= 0) close(exchange.feed);
    exchange.feed = -1;
}

void close_drain(Exchange& exchange)
{
    if (exchange.drain >= 0) close(exchange.drain);
    exchange.drain = -1;
}

// Writes what the pipe takes now; a program gone takes nothing more.
void feed_some(Exchange& exchange)
{
    while (exchange.feed >= 0 && !exchange.unfed.empty()) {
        const ssize_t n = write(exchange.feed, exchange.unfed.data(), exchange.unfed.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) exchange.unfed = {};
        else exchange.unfed.remove_prefix(static_cast<std::size_t>(n));
    }
    if (exchange.close_when_fed) close_feed(exchange);
}

// Reads what has reached the test's end (on a terminal, the read first
// takes what the program's writes left on their way); the end closes at
// end of file, on an error, or at the reader's limit.
void drain_some(Exchange& exchange)
{
    char block[4096];
    while (exchange.drain >= 0) {
        const std::size_t most = std::min(sizeof block, exchange.drain_limit - exchange.drained.size());
        const ssize_t n = read(exchange.drain, block, most);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n > 0) exchange.drained.append(block, static_cast<std::size_t>(n));
        if (n <= 0 || exchange.drained.size() == exchange.drain_limit) close_drain(exchange);
    }
}

Exchange exchange_for(std::string_view input, const StreamSetup& setup, Ends in, Ends out)
{
    Exchange exchange;
    if (in.program >= 0) close(in.program);
    exchange.feed = in.test;
    if (setup.input == InputStream::pipe || setup.input == InputStream::nonblocking_pipe) {
        exchange.unfed = input;
        exchange.close_when_fed = setup.after_input == AfterInput::end;
        set_nonblocking(exchange.feed);
    }
    if (output_to_file(setup)) {
        exchange.output_file = out.program;
    } else {
        if (out.program >= 0) close(out.program);
        exchange.drain = out.test;
        set_nonblocking(exchange.drain);
    }
    if (setup.output == OutputStream::pipe_closed_by_reader) exchange.drain_limit = setup.output_bytes;
    if (setup.input != InputStream::nonblocking_pipe) feed_some(exchange);
    return exchange;
}

enum class Until { waiting_for_input, ended };

bool reached(Until until, const Exchange& exchange, const WatchedChild& child)
{
    if (until == Until::ended) return child.ended() && exchange.drain < 0;
    return exchange.unfed.empty() && waits_in_read(child.pid());
}

// Feeds and drains until the program waits for more input or has ended and
// its output is all in; false at the deadline, or when it ends before it
// waits. Only /proc tells that it waits: then it is looked at every
// millisecond.
bool exchange_until(Until until, Exchange& exchange, WatchedChild& child, Clock::time_point deadline)
{
    while (!reached(until, exchange, child)) {
        if (until == Until::waiting_for_input && child.ended()) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd ends[3] = {{exchange.unfed.empty() ? -1 : exchange.feed, POLLOUT, 0},
                          {exchange.drain, POLLIN, 0},
                          {child.ended() ? -1 : child.descriptor(), POLLIN, 0}};
        poll(ends, 3, until == Until::waiting_for_input ? 1 : static_cast<int>(std::min<long>(left, 1000000)));
        if (ends[0].revents != 0) feed_some(exchange);
        if (ends[1].revents != 0) drain_some(exchange);
        if (ends[2].revents != 0) child.collect();
    }
    return true;
}

// While the program waits, everything it wrote is in the file or at the
// test's end of the pipe or terminal.
std::string output_so_far(Exchange& exchange)
{
    if (exchange.output_file >= 0) return read_back(exchange.output_file);
    drain_some(exchange);
    return exchange.drained;
}

ChildStreams child_streams(const StreamSetup& setup, Ends in, Ends out, int errors)
{
    ChildStreams streams{.input = in.program, .output = out.program, .errors = errors, .file_size_limit = std::nullopt};
    if (setup.output == OutputStream::size_limited_file) streams.file_size_limit = setup.output_bytes;
    return streams;
}

// The output that reached the test, once the program has ended; the test's
// ends are closed.
std::string end_exchange(Exchange& exchange)
{
    close_feed(exchange);
    close_drain(exchange);
    if (exchange.output_file < 0) return std::move(exchange.drained);
    std::string output = read_back(exchange.output_file);
    close(exchange.output_file);
    return output;
}

}  // namespace

// A stream the caller left non-blocking, taken up late: the input fed once
// the program waits on its empty pipe, the output read once its pipe is
// full. A program that fails on the stream instead has ended by then.
void hold_back_until_waited_on(const StreamSetup& setup, Exchange& exchange, WatchedChild& child,
                               Clock::time_point deadline)
{
    const bool late_input = setup.input == InputStream::nonblocking_pipe;
    const bool late_output = setup.output == OutputStream::nonblocking_pipe;
    if (!late_input && !late_output) return;
    const auto waited_on = [&] {
        int held = 0;
        if (late_output) return ioctl(exchange.drain, FIONREAD, &held) == 0 && held >= small_pipe;
        return waits_in_poll(child.pid());
    };
    while (!child.ended() && !waited_on() && Clock::now() < deadline) {
        pollfd end{child.descriptor(), POLLIN, 0};
        if (poll(&end, 1, 1) > 0) child.collect();
    }
}

StreamRun run_on_streams(const std::string& path, std::string_view input, const StreamSetup& setup)
{
    const Ends in = input_ends(input, setup);
    const Ends out = output_ends(setup);
    const int errors = anonymous_file();
    std::signal(SIGPIPE, SIG_IGN);
    WatchedChild child{start_child(path, child_streams(setup, in, out, errors))};
    Exchange exchange = exchange_for(input, setup, in, out);

    const auto deadline = Clock::now() + setup.time_limit;
    hold_back_until_waited_on(setup, exchange, child, deadline);
    StreamRun run;
    if (setup.after_input != AfterInput::end && exchange_until(Until::waiting_for_input, exchange, child, deadline)) {
        run.output_while_waiting = output_so_far(exchange);
        if (setup.after_input == AfterInput::interrupt_when_waiting) child.signal(SIGINT);
        else close_feed(exchange);
    }
    run.timed_out = !exchange_until(Until::ended, exchange, child, deadline);
    if (run.timed_out) {
        child.kill_and_collect();
        exchange_until(Until::ended, exchange, child, Clock::now() + setup.time_limit);
    }
    child.record(run);
    run.output = end_exchange(exchange);
    run.errors = read_back(errors);
    close(errors);
    return run;
}
