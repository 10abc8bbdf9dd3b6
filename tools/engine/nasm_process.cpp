#include "nasm_process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "signal_safe_slots.h"
#include "stop_signals.h"

extern char** environ;

namespace {

// A nasm is listed from its start until it has exited, and taken off the
// list before it is reaped, so that its number is never reused while listed.
SignalSafeSlots<pid_t, 64> live_nasm_runs;

// Counts the calls of end_nasm_runs. A nasm started while one ran may be
// listed only after that call looked at the list: its starter sees the count
// move and ends it. The fences on both sides keep each from missing the other.
std::atomic<unsigned> nasm_run_endings{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "end_nasm_runs is called from signal handlers");

// The C library's header lacks C linkage for its wrapper.
int pidfd_of(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// How often an abandoned run is noticed.
constexpr int abandoned_check_ms = 50;

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// nasm leads a process group of its own, and starts with no signal held back
// and SIGPIPE at its default, whatever its parent holds or ignores.
class SpawnAttributes {
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&attributes_);
        posix_spawnattr_setpgroup(&attributes_, 0);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

void wait_until_exited(pid_t nasm) noexcept
{
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(nasm), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
}

// A started nasm: listed while it runs; ended with its group, unlisted and
// reaped however its owner leaves.
class NasmChild {
public:
    explicit NasmChild(pid_t pid) : pid_{pid}, slot_{live_nasm_runs.add(pid)}, pidfd_{pidfd_of(pid)}
    {
        if (slot_ && pidfd_ >= 0) return;
        const std::string failure = slot_ ? std::string{"pidfd_open: "} + std::strerror(errno) : "too many assemblies at once";
        release();
        throw std::runtime_error(failure);
    }
    ~NasmChild() { release(); }
    NasmChild(const NasmChild&) = delete;
    NasmChild& operator=(const NasmChild&) = delete;

    // Waits until nasm exits, or the watch stops it first.
    void wait(const AssemblerWatch& watch)
    {
        const auto deadline = std::chrono::steady_clock::now() + watch.time_limit;
        while (!has_exited()) {
            if (watch.abandoned && watch.abandoned()) throw std::runtime_error("the run was given up: no one waits for its result");
            if (watch.time_limit.count() > 0 && std::chrono::steady_clock::now() >= deadline)
                throw std::runtime_error("nasm ran longer than " + std::to_string(watch.time_limit.count()) +
                                         " ms and was stopped");
            pollfd exited{pidfd_, POLLIN, 0};
            if (poll(&exited, 1, wait_ms(watch, deadline)) < 0 && errno != EINTR)
                throw std::system_error(errno, std::generic_category(), "poll");
        }
    }

    // The exit status of a nasm that has exited. Throws when a signal ended it.
    int status()
    {
        const siginfo_t info = unlist_and_reap();
        if (info.si_code == CLD_EXITED) return info.si_status;
        const char* description = sigdescr_np(info.si_status);
        throw std::runtime_error("nasm was ended by signal " + std::to_string(info.si_status) +
                                 (description ? " (" + std::string{description} + ")" : ""));
    }

private:
    bool has_exited() const
    {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
    }

    static int wait_ms(const AssemblerWatch& watch, std::chrono::steady_clock::time_point deadline)
    {
        int ms = watch.abandoned ? abandoned_check_ms : -1;
        if (watch.time_limit.count() > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const int left_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
            ms = ms < 0 ? left_ms : std::min(ms, left_ms);
        }
        return ms;
    }

    // Taken off the list first, so that no one kills the group of a number
    // that could be reused once reaped.
    siginfo_t unlist_and_reap() noexcept
    {
        if (slot_) live_nasm_runs.remove(*slot_);
        slot_.reset();
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED) < 0 && errno == EINTR) {}
        reaped_ = true;
        return info;
    }

    void release() noexcept
    {
        if (!reaped_) {
            if (!has_exited()) {
                kill(-pid_, SIGKILL);
                wait_until_exited(pid_);
            }
            unlist_and_reap();
        }
        if (pidfd_ >= 0) close(pidfd_);
        pidfd_ = -1;
    }

    pid_t pid_;
    std::optional<std::size_t> slot_;
    int pidfd_;
    bool reaped_ = false;
};

std::string start_failure(int error)
{
    if (error == ENOENT) return "nasm not found on PATH";
    return std::string{"cannot start nasm: "} + std::strerror(error);
}

}  // namespace

NasmRun run_nasm(const std::filesystem::path& dir, const AssemblerWatch& watch)
{
    const std::string source = (dir / "program.asm").string();
    const std::string image = (dir / "program.bin").string();
    const std::string listing = (dir / "program.lst").string();
    const std::string messages = (dir / "nasm.out").string();

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
    const SpawnAttributes attributes;

    std::vector<std::string> arguments = {"nasm", "-f", "bin", "-Werror", "-o", image, "-l", listing, source};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::optional<NasmChild> nasm;
    {
        const StopSignalsHeld held;
        const unsigned endings_before = nasm_run_endings.load();
        pid_t pid = 0;
        if (const int error = posix_spawnp(&pid, "nasm", actions.get(), attributes.get(), argv.data(), environ))
            throw std::runtime_error(start_failure(error));
        nasm.emplace(pid);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (nasm_run_endings.load() != endings_before) kill(-pid, SIGKILL);
    }
    nasm->wait(watch);
    NasmRun run;
    run.status = nasm->status();
    std::ifstream output{messages, std::ios::binary};
    run.messages.assign(std::istreambuf_iterator<char>{output}, std::istreambuf_iterator<char>{});
    return run;
}

void end_nasm_runs() noexcept
{
    nasm_run_endings.fetch_add(1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    live_nasm_runs.for_each([](pid_t nasm) {
        kill(-nasm, SIGKILL);
        wait_until_exited(nasm);
    });
}
