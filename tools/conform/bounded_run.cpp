#include "bounded_run.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>

#include "child_run.h"
#include "descriptor.h"

namespace {

void check(bool done, const char* what)
{
    if (!done) throw std::runtime_error(std::string{what} + " failed: " + std::strerror(errno));
}

// Waits in a read of its standard input, as /proc shows the call it is in.
bool waits_on_input(pid_t child)
{
    const std::string path = "/proc/" + std::to_string(child) + "/syscall";
    const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.get() < 0) return false;
    char text[64] = {};
    if (read(file.get(), text, sizeof text - 1) <= 0) return false;
    return std::string_view{text}.starts_with(std::to_string(SYS_read) + " 0x0 ");
}

// The failing stream as the fault wants it: its descriptor, -1 for none,
// and the pipe's other end that keeps it open while the run lasts. Only
// fixed paths are opened, never one a case names.
struct FailingStream {
    Descriptor given, held_open;
};

void open_failing_stream(StreamFault fault, FailingStream& stream)
{
    switch (fault) {
    case StreamFault::input_directory:
        stream.given.reset(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        check(stream.given.get() >= 0, "open /");
        return;
    case StreamFault::input_break: {
        int fds[2];
        check(pipe2(fds, O_CLOEXEC) == 0, "pipe2");
        stream.given.reset(fds[0]);
        stream.held_open.reset(fds[1]);
        return;
    }
    case StreamFault::output_full_device:
        stream.given.reset(open("/dev/full", O_WRONLY | O_CLOEXEC));
        check(stream.given.get() >= 0, "open /dev/full");
        return;
    case StreamFault::none:
    case StreamFault::input_closed:
    case StreamFault::output_closed: return;
    }
}

bool is_input_fault(StreamFault fault)
{
    return fault == StreamFault::input_closed || fault == StreamFault::input_directory ||
           fault == StreamFault::input_break;
}

}  // namespace

// The source is a file, as the compilers are run from the command line; a
// command's standard error is kept from its start. A break is sent once the
// command waits in a read of its standard input, or, if it is never seen
// to, halfway to its time limit.
BoundedRun run_bounded(const std::vector<std::string>& command, std::string_view input, const RunBounds& bounds)
{
    ChildStreamChoice streams{true, ErrorStream::kept, {}, {}};
    FailingStream failing;
    open_failing_stream(bounds.stream, failing);
    if (bounds.stream != StreamFault::none) {
        if (is_input_fault(bounds.stream)) streams.given_input = failing.given.get();
        else streams.given_output = failing.given.get();
    }
    ChildLimits limits{{bounds.time_limit}, bounds.output_limit, {}, {}, {}};
    if (bounds.stream == StreamFault::input_break) {
        const auto half_time = std::chrono::steady_clock::now() + bounds.time_limit / 2;
        limits.each_turn = [half_time, sent = false](pid_t child) mutable {
            if (sent || (!waits_on_input(child) && std::chrono::steady_clock::now() < half_time)) return;
            kill(-child, SIGINT);
            sent = true;
        };
    }
    const ChildRun child = run_child({command, true, true}, streams, input, limits);
    BoundedRun run{child.output, child.errors, child.status, child.signal};
    run.timed_out = child.end == ChildEnd::timed_out;
    run.over_output = child.output_cut;
    return run;
}
