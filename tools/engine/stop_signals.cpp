#include "stop_signals.h"

#include <pthread.h>

#include "nasm_process.h"
#include "private_dir.h"

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stop_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : stop_signals) sigaddset(&set, signal);
    return set;
}

void end_then_stop(int signal)
{
    end_assembly_work();
    // The handler was reset on entry: the signal, held until the handler
    // returns, then ends the program.
    raise(signal);
}

}  // namespace

void end_assembly_work() noexcept
{
    end_nasm_runs();
    remove_private_dirs();
}

void end_assembly_work_on_stop_signals()
{
    for (const int signal : stop_signals) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = end_then_stop;
        action.sa_flags = SA_RESETHAND;
        action.sa_mask = stop_signal_set();
        sigaction(signal, &action, nullptr);
    }
}

StopSignalsHeld::StopSignalsHeld()
{
    const sigset_t held = stop_signal_set();
    pthread_sigmask(SIG_BLOCK, &held, &before_);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
