#include "failure.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "onepass_status.h"
#include "stop_signals.h"
#include "whole_write.h"

void report_failure(std::string_view message)
{
    report_failure("onepass", message);
}

void report_notes(const std::vector<std::string>& notes)
{
    for (const std::string& note : notes) write_fully(STDERR_FILENO, "onepass: note: " + note + "\n");
}

namespace {

// The reader of standard output has gone (onepass trace | head): the end
// the usual tools meet, by SIGPIPE at its default action, with nothing said.
[[noreturn]] void end_as_the_reader_left()
{
    end_assembly_work();
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
    raise(SIGPIPE);
    // The status a shell gives such an end, should the signal not come.
    _exit(128 + SIGPIPE);
}

}  // namespace

void write_standard_output(std::string_view text)
{
    if (write_fully(STDOUT_FILENO, text)) return;
    if (errno == EPIPE) end_as_the_reader_left();
    throw Failure{onepass_status::unwritable_output, std::string{"cannot write standard output: "} + std::strerror(errno)};
}
