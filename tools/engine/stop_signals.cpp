#include "stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include "private_dir.h"
#include "replaced_file.h"
#include "running_children.h"

namespace {

// Every signal whose default action ends the process, but SIGKILL, which no
// handler can take.
constexpr int fixed_stop_signals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM,   SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
};

template <typename Visit>
void for_each_stop_signal(Visit visit)
{
    for (const int signal : fixed_stop_signals) visit(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
}

sigset_t stop_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for_each_stop_signal([&set](int signal) { sigaddset(&set, signal); });
    return set;
}

// The kernel sends SIGXFSZ to the writer itself, as if it had sent it,
// when a write would pass the file size limit. The write then fails with
// EFBIG, and its caller reports it as the failed write it is.
bool is_file_size_limit(int signal, const siginfo_t& info)
{
    return signal == SIGXFSZ && info.si_code == SI_USER && info.si_pid == getpid();
}

void end_then_stop(int signal, siginfo_t* info, void*)
{
    if (is_file_size_limit(signal, *info)) return;
    refuse_child_starts();
    end_assembly_work();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal, &default_action, nullptr);
    // Held until the handler returns, the signal then ends the program as
    // it would have; a fault recurs when its instruction is run again.
    raise(signal);
}

}  // namespace

void end_assembly_work() noexcept
{
    end_child_runs();
    remove_private_dirs();
    remove_unfinished_files();
}

void end_assembly_work_on_stop_signals()
{
    const sigset_t all_held = stop_signal_set();
    for_each_stop_signal([&all_held](int signal) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)
            return;
        struct sigaction action {};
        action.sa_sigaction = end_then_stop;
        action.sa_flags = SA_SIGINFO;
        action.sa_mask = all_held;
        sigaction(signal, &action, nullptr);
    });
}

StopSignalsHeld::StopSignalsHeld()
{
    const sigset_t held = stop_signal_set();
    pthread_sigmask(SIG_BLOCK, &held, &before_);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
