#include "running_children.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "signal_safe_slots.h"

extern char** environ;

namespace {

constexpr int trace_descriptor = 3;

struct ListedChild {
    pid_t pid;
    bool own_group;
};

// A child is listed from its start until it has exited, and taken off the
// list before it is reaped, so that its number is never reused while listed.
SignalSafeSlots<ListedChild, 1024> listed_children;

// A start and its listing, and the unlisting and reaping of a child, hold
// this with every signal held back: a sweep for orphans then never takes a
// child just started, or one about to be reaped, for one left behind, and
// no handler runs in a thread that holds it.
std::mutex starts_and_reaps;

// The starts between their spawn and their listing, which end_child_runs
// waits for so that it ends them too.
std::atomic<unsigned> starts_in_progress{0};
std::atomic<bool> starts_refused{false};
std::atomic<bool> is_subreaper{false};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "end_child_runs is called from signal handlers");

class AllSignalsHeld {
public:
    AllSignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before_);
    }
    ~AllSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    AllSignalsHeld(const AllSignalsHeld&) = delete;
    AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;

private:
    sigset_t before_;
};

class SpawnActions {
public:
    explicit SpawnActions(const ChildDescriptors& streams)
    {
        posix_spawn_file_actions_init(&actions_);
        for (const auto& [given, stream] : {std::pair{streams.input, STDIN_FILENO}, std::pair{streams.output, STDOUT_FILENO}}) {
            if (given < 0) posix_spawn_file_actions_addclose(&actions_, stream);
            else posix_spawn_file_actions_adddup2(&actions_, given, stream);
        }
        if (streams.errors_with_output)
            posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
        else if (streams.errors >= 0)
            posix_spawn_file_actions_adddup2(&actions_, streams.errors, STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (streams.trace >= 0) posix_spawn_file_actions_adddup2(&actions_, streams.trace, trace_descriptor);
        posix_spawn_file_actions_addclosefrom_np(&actions_, streams.trace >= 0 ? trace_descriptor + 1 : STDERR_FILENO + 1);
    }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    explicit SpawnAttributes(bool own_group)
    {
        posix_spawnattr_init(&attributes_);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (own_group) {
            posix_spawnattr_setpgroup(&attributes_, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attributes_, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// The C library's header lacks C linkage for its wrapper.
int pidfd_of(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

void end_listed(const ListedChild& child) noexcept { kill(child.own_group ? -child.pid : child.pid, SIGKILL); }

// A process that is no child of ours (any more) counts as exited.
bool child_has_exited(pid_t pid) noexcept
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

void wait_until_exited(pid_t pid) noexcept
{
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
}

bool is_listed(pid_t pid) noexcept
{
    bool listed = false;
    listed_children.for_each([&](const ListedChild& child) { listed = listed || child.pid == pid; });
    return listed;
}

// Visits the numbers in a file of decimal numbers separated by blanks.
template <typename Visit>
void for_each_number_in(const char* path, Visit visit) noexcept
{
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return;
    char block[512];
    pid_t number = 0;
    bool in_number = false;
    for (ssize_t got; (got = read(file, block, sizeof block)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            const char c = block[i];
            if (c >= '0' && c <= '9') {
                number = number * 10 + (c - '0');
                in_number = true;
            } else if (in_number) {
                visit(number);
                number = 0;
                in_number = false;
            }
        }
    }
    if (in_number) visit(number);
    close(file);
}

// Visits each child of this process, of every thread, as /proc lists them;
// with system calls alone, as a signal handler may.
template <typename Visit>
void for_each_child(Visit visit) noexcept
{
    const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return;
    alignas(dirent64) char entries[2048];
    for (ssize_t got; (got = getdents64(tasks, entries, sizeof entries)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const std::size_t length = std::strlen(entry->d_name);
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || length > 20) continue;
            char path[64] = "/proc/self/task/";
            std::memcpy(path + 16, entry->d_name, length);
            std::memcpy(path + 16 + length, "/children", 10);
            for_each_number_in(path, visit);
        }
    }
    close(tasks);
}

// Ends each child of ours that is not listed: in a child subreaper, what
// the runs' children left orphaned. Ending one hands its own children to
// this process, so the sweep repeats until it ends none. A signal handler
// leaves the reaping to the process's end.
void end_orphans(bool reap) noexcept
{
    for (bool ended = true; ended;) {
        ended = false;
        for_each_child([&](pid_t pid) {
            if (is_listed(pid)) return;
            const bool running = !child_has_exited(pid);
            // One that runs a set-user-ID program is not ours to end.
            if (running && kill(pid, SIGKILL) != 0) return;
            if (reap) {
                int status = 0;
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            } else if (running) {
                wait_until_exited(pid);
            } else {
                return;
            }
            ended = true;
        });
    }
}

}  // namespace

ChildNotStarted::ChildNotStarted(const std::string& program, int failure)
    : std::runtime_error("cannot start " + program + ": " + std::strerror(failure)), error{failure}
{
}

RunningChild::RunningChild(const ChildCommand& command, const ChildDescriptors& streams) : own_group_{command.own_group}
{
    const SpawnActions actions{streams};
    const SpawnAttributes attributes{command.own_group};
    std::vector<char*> argv;
    for (const std::string& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* no_environment[] = {nullptr};

    int failure = 0;
    bool refused = false;
    {
        const AllSignalsHeld held;
        const std::lock_guard lock{starts_and_reaps};
        starts_in_progress.fetch_add(1);
        refused = starts_refused.load();
        if (!refused) {
            failure = command.search_path
                          ? posix_spawnp(&pid_, argv[0], actions.get(), attributes.get(), argv.data(), environ)
                          : posix_spawn(&pid_, argv[0], actions.get(), attributes.get(), argv.data(), no_environment);
            if (failure == 0) slot_ = listed_children.add({pid_, own_group_});
        }
        starts_in_progress.fetch_sub(1);
    }
    if (refused) throw std::runtime_error("no program is started while the tool ends");
    if (failure != 0) throw ChildNotStarted(command.arguments.front(), failure);
    pidfd_ = pidfd_of(pid_);
    if (slot_ && pidfd_ >= 0) return;
    const std::string why = slot_ ? std::string{"pidfd_open: "} + std::strerror(errno) : "too many programs at once";
    end();
    reap();
    if (pidfd_ >= 0) close(pidfd_);
    throw std::runtime_error(why);
}

RunningChild::~RunningChild()
{
    if (!reaped_) {
        end();
        reap();
    }
    if (pidfd_ >= 0) close(pidfd_);
}

void RunningChild::end() const { end_listed({pid_, own_group_}); }

void RunningChild::end_what_it_left() const
{
    // Its group cannot be reused while it is not yet reaped.
    if (own_group_) kill(-pid_, SIGKILL);
    if (!is_subreaper.load()) return;
    const AllSignalsHeld held;
    const std::lock_guard lock{starts_and_reaps};
    end_orphans(true);
}

RunningChild::Exit RunningChild::reap()
{
    wait_until_exited(pid_);
    end_what_it_left();
    Exit exit;
    const AllSignalsHeld held;
    const std::lock_guard lock{starts_and_reaps};
    if (slot_) listed_children.remove(*slot_);
    slot_.reset();
    while (wait4(pid_, &exit.wait_status, 0, &exit.usage) < 0 && errno == EINTR) {}
    reaped_ = true;
    return exit;
}

void become_child_subreaper()
{
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) throw std::system_error(errno, std::generic_category(), "prctl");
    is_subreaper.store(true);
}

void end_child_runs() noexcept
{
    while (starts_in_progress.load() != 0) {
        const timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    listed_children.for_each(end_listed);
    listed_children.for_each([](const ListedChild& child) { wait_until_exited(child.pid); });
    if (is_subreaper.load()) end_orphans(false);
}

void refuse_child_starts() noexcept { starts_refused.store(true); }
