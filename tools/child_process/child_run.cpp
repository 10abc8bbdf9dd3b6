/*
 * Runs one child process, feeds it input and collects its output, errors, processor time and way
 * of ending. The full run_child sets up the streams, starts the child and closes the parent's
 * copies of the child's ends. It then loops on poll, moving bytes both ways until the child has
 * exited and its streams are closed, or until a limit, the deadline or an abandoned run stops it.
 * After the loop a child that was cut short is ended, and the child is reaped in either case.
 * run.end starts as exited, so the loop goes on while nothing has changed it.
 */
#include "child_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "descriptor.h"

namespace {

constexpr std::size_t kept_error_bytes = 2048;
// How often `abandoned` is asked.
constexpr int abandoned_check_ms = 50;

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string{what} + " failed: " + std::strerror(errno));
}

// The parent's end does not wait; the child's end is blocking, as a program
// expects of its streams.
struct Pipe {
    Descriptor read_end, write_end;
    explicit Pipe(bool parent_reads = true)
    {
        int fds[2];
        // Closed on exec, so that a program started elsewhere does not inherit a write end and
        // hold off the end of the stream.
        if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
        read_end.reset(fds[0]);
        write_end.reset(fds[1]);
        fcntl(parent_reads ? fds[0] : fds[1], F_SETFL, O_NONBLOCK);
    }
};

void hold_in_file(Descriptor& file, std::string_view bytes)
{
    file.reset(memfd_create("child-input", MFD_CLOEXEC));
    if (!file.is_open()) fail("memfd_create");
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = write(file.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("write");
        written += static_cast<std::size_t>(n);
    }
    // The writes left the offset at the end, where a reader would find no input at all.
    lseek(file.get(), 0, SEEK_SET);
}

// Hands what is ready to `take`, a few blocks at a time so that a stream
// that never pauses cannot keep the caller from its clock; closes the
// descriptor at the end of the stream.
template <typename Take>
void read_ready(Descriptor& from_child, Take take)
{
    char block[65536];
    // At most 16 blocks of 64 KiB, 1 MiB in a call.
    for (int blocks = 0; blocks < 16; ++blocks) {
        const ssize_t n = read(from_child.get(), block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        // Nothing more for now; the stream stays open. Zero bytes or any other error below counts
        // as its end.
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            from_child.reset();
            return;
        }
        take(std::string_view{block, static_cast<std::size_t>(n)});
    }
}

// Appends up to one byte past `keep`, so that the caller sees the stream
// went past it.
void keep_start(std::string& into, std::string_view bytes, std::size_t keep)
{
    // With keep at 10 and 8 bytes held, room is 3; at 11 held it is 0 and the rest is dropped.
    const std::size_t room = keep + 1 - std::min(keep + 1, into.size());
    into.append(bytes.substr(0, room));
}

int wait_ms(std::chrono::steady_clock::time_point deadline, const ChildLimits& limits)
{
    // A negative time means no deadline. With a callback to serve, 900 ms left becomes 50, and 20
    // stays 20.
    const int left = poll_timeout(deadline);
    if (!limits.abandoned && !limits.each_turn) return left;
    return left < 0 ? abandoned_check_ms : std::min(left, abandoned_check_ms);
}

}  // namespace

ChildRun run_child(const ChildCommand& command, const ChildStreamChoice& choice, std::string_view input,
                   const ChildLimits& limits)
{
    Pipe output;
    std::optional<Pipe> to_child, errors, trace;
    Descriptor input_file;
    // Input is dropped when the caller gives a descriptor, so nothing is left for the loop to
    // write.
    if (choice.given_input) input = {};
    else if (choice.input_as_file) hold_in_file(input_file, input);
    else to_child.emplace(false);
    if (choice.errors == ErrorStream::kept) errors.emplace();
    if (limits.on_trace) trace.emplace();

    const int child_input = choice.given_input ? *choice.given_input
                            : choice.input_as_file ? input_file.get()
                                                   : to_child->read_end.get();
    ChildDescriptors streams{child_input, choice.given_output.value_or(output.write_end.get()),
                         errors ? errors->write_end.get() : -1, trace ? trace->write_end.get() : -1,
                         choice.errors == ErrorStream::with_output};
    RunningChild child{command, streams};
    input_file.reset();
    // A pipe reaches its end only when every write end is closed, the parent's copy included.
    output.write_end.reset();
    if (choice.given_output) output.read_end.reset();
    for (std::optional<Pipe>* pipe : {&errors, &trace})
        if (*pipe) (*pipe)->write_end.reset();
    Descriptor no_descriptor;
    Descriptor& to_child_end = to_child ? to_child->write_end : no_descriptor;
    if (to_child) to_child->read_end.reset();
    // Closed at once, so the child sees the end of its input without waiting for a write.
    if (input.empty()) to_child_end.reset();
    Descriptor& errors_end = errors ? errors->read_end : no_descriptor;
    Descriptor& trace_end = trace ? trace->read_end : no_descriptor;

    ChildRun run;
    const auto deadline = deadline_of(limits.watch);
    bool exited = false;
    while (run.end == ChildEnd::exited && !run.output_cut) {
        // An exit alone does not end the loop: what the child wrote just before it may still be in
        // the pipes.
        if (exited && !output.read_end.is_open() && !errors_end.is_open() && !trace_end.is_open()) break;
        const auto watched = watched_entries(limits.watch);
        // A closed descriptor's entry is negative, and poll passes over it.
        pollfd entries[7] = {{output.read_end.get(), POLLIN, 0}, {errors_end.get(), POLLIN, 0},
                             {trace_end.get(), POLLIN, 0},       {to_child_end.get(), POLLOUT, 0},
                             {exited ? -1 : child.exit_descriptor(), POLLIN, 0}, watched[0], watched[1]};
        // The checks below go by position: output, errors, trace, input, exit, then the two
        // watched entries.
        const int ready = poll(entries, 7, wait_ms(deadline, limits));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || is_abandoned({entries[5], entries[6]}) || (limits.abandoned && limits.abandoned())) {
            run.end = ChildEnd::abandoned;
            break;
        }
        if (limits.each_turn && !exited) limits.each_turn(child.pid());
        // From the next turn on this entry is -1, so the exit cannot wake poll again.
        if (entries[4].revents != 0) {
            exited = true;
            // What it left holding its streams would keep them open.
            child.end_what_it_left();
        }
        if (entries[3].revents != 0) {
            // The pipe may take only part of the input; the rest waits for a later turn.
            const ssize_t written = write(to_child_end.get(), input.data(), input.size());
            if (written > 0) input.remove_prefix(static_cast<std::size_t>(written));
            // A child that stopped reading has read what it needs.
            if (input.empty() || (written < 0 && errno != EAGAIN && errno != EINTR)) to_child_end.reset();
        }
        if (entries[2].revents != 0) read_ready(trace_end, limits.on_trace);
        if (entries[1].revents != 0)
            read_ready(errors_end, [&](std::string_view bytes) { keep_start(run.errors, bytes, kept_error_bytes); });
        if (entries[0].revents != 0)
            read_ready(output.read_end, [&](std::string_view bytes) { keep_start(run.output, bytes, limits.max_output); });
        // With a limit of 100, exactly 100 bytes are no cut; a 101st byte shows that there was
        // more, and is then removed.
        if (run.output.size() > limits.max_output) {
            run.output.resize(limits.max_output);
            run.output_cut = true;
        }
        // A child that has already exited is not timed out, even if something still holds its
        // streams open.
        if (std::chrono::steady_clock::now() >= deadline) {
            if (!exited) run.end = ChildEnd::timed_out;
            break;
        }
    }
    if (run.end != ChildEnd::exited || run.output_cut) child.end();
    const RunningChild::Exit exit = child.reap();
    // Drops the extra byte keep_start lets in; unlike output, errors carry no mark that they were
    // cut.
    run.errors.resize(std::min(run.errors.size(), kept_error_bytes));
    const auto microseconds = [](const timeval& time) {
        return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
    };
    run.cpu = microseconds(exit.usage.ru_utime) + microseconds(exit.usage.ru_stime);
    // When the run was stopped from here, the wait status would not tell of the child's own
    // ending, so status and signal are left unset.
    if (run.end != ChildEnd::exited || run.output_cut) return run;
    if (WIFEXITED(exit.wait_status)) run.status = WEXITSTATUS(exit.wait_status);
    if (WIFSIGNALED(exit.wait_status)) run.signal = WTERMSIG(exit.wait_status);
    return run;
}

ChildRun run_child(const std::string& path, std::string_view input, const ChildLimits& limits)
{
    return run_child({{path}}, {}, input, limits);
}
