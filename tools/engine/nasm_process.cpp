/*
 * Runs nasm as a child process on the program.asm in the given directory and turns a run that was
 * cut short, or never began, into a std::runtime_error with a readable reason.
 */
#include "nasm_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "child_run.h"

namespace {

// nasm's messages on a listing that fits in one segment are far fewer.
constexpr std::size_t max_messages = 16 << 20;

std::string start_failure(int error)
{
    if (error == ENOENT) return "nasm not found on PATH";
    return std::string{"cannot start nasm: "} + std::strerror(error);
}

std::string signal_failure(int signal)
{
    // sigdescr_np gives null for a number it does not know, and the text then ends after the
    // number; signal 11 reads "signal 11 (Segmentation fault)".
    const char* description = sigdescr_np(signal);
    return "nasm was ended by signal " + std::to_string(signal) + (description ? " (" + std::string{description} + ")" : "");
}

}  // namespace

NasmRun run_nasm(const std::filesystem::path& dir, const AssemblerWatch& watch)
{
    // With -Werror a mere warning fails the assembly too.
    const ChildCommand command{{"nasm", "-f", "bin", "-Werror", "-o", (dir / "program.bin").string(), "-l",
                                (dir / "program.lst").string(), (dir / "program.asm").string()},
                               true, true};
    ChildRun run;
    try {
        run = run_child(command, {false, ErrorStream::with_output}, "", {{watch.time_limit}, max_messages, {}, watch.abandoned});
    } catch (const ChildNotStarted& failure) {
        throw std::runtime_error(start_failure(failure.error));
    }
    // How the run ended is tested before the signal, so a stopped run is reported as such even if
    // a signal is set too.
    if (run.end == ChildEnd::abandoned) throw std::runtime_error("the run was given up: no one waits for its result");
    if (run.end == ChildEnd::timed_out)
        throw std::runtime_error("nasm ran longer than " + std::to_string(watch.time_limit.count()) + " ms and was stopped");
    if (run.output_cut) throw std::runtime_error("nasm wrote more than " + std::to_string(max_messages >> 20) + " MiB of messages");
    if (run.signal != 0) throw std::runtime_error(signal_failure(run.signal));
    // A status other than zero does not throw: the caller must check it.
    return {run.status, run.output};
}
