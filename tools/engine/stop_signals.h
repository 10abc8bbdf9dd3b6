#pragma once

#include <csignal>

// The stop signals: every signal whose default action ends the process
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, the faults,
// the real-time signals, ...). None may leave a private directory or a
// running nasm behind.

// Ends every running nasm with its process group, and every other program
// the tools started, waits until each is gone, then removes every private directory and every file that replace_file has
// not yet renamed over its target. Safe in a signal handler and from
// any thread; the work it ends then fails as a set-up failure.
void end_assembly_work() noexcept;

// For a program that ends on a stop signal: the handler ends the assembly
// work, then the signal ends the program as it would have. Only a signal at
// its default action is taken: one ignored at the call stays ignored, one
// with a handler (a sanitizer's) keeps it. SIGXFSZ from the file size limit
// ends nothing: the write that passed the limit fails as any write can.
void end_assembly_work_on_stop_signals();

// Holds the stop signals back in this thread while it makes a directory or
// a process and lists it, so that no signal falls between the two.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t before_;
};
