#include "output_ring.h"

// What a change to the writer must keep:
// - The sleep protocol: a side about to sleep first stores what wakes it
//   (the count of the other side's counter it waits for), then looks at that
//   counter again; the other side stores its counter before it reads the
//   sleeper's target. Both sequentially consistent, so one of the two always
//   sees the other and no wake-up is lost.
// - The compiling thread stores its count after a block with release order
//   only. That store may be missed by a writer going to sleep; store_queued
//   (a sequentially consistent exchange before the compiling thread waits on
//   a full ring) and the drain request of wait_until_all_written make it good.
// - SIGINT is masked in the writer: the keyboard break must reach the
//   compiling thread, which notices it.
// - stop() re-sends SIGURG until the writer has ended: a write blocked on a
//   stalled reader returns only to a signal.
// - The writer unshares its descriptor table, so the compiling thread opens
//   no descriptor after the writer starts.
// - The wake descriptors lie above 2, so that a standard stream the caller
//   closed stays closed.

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unistd.h>

#include "host_output.h"
#include "runtime.h"

namespace output_ring {
namespace {

// 1 MiB. A compiling thread asleep on a full ring is woken with half of it
// left to write, and that half must outlast the time its idle core takes to
// wake, which on a virtual machine can reach milliseconds: in runs of
// 100 MB the writer ran dry 29 to 487 times with 1024 blocks, 1 to 8 times
// with 8192. With 64 or 256 blocks the two sides sleep and wake often
// enough to cost up to twice the writes alone; beyond 8192 the memory
// would pass 4 MiB.
constexpr std::uint64_t ring_blocks = 8192;
// Each side sleeps only when it cannot go on, and is woken once half the
// ring is ready for it: a wake-up costs more than several block writes.
constexpr std::uint64_t wake_after = ring_blocks / 2;

constexpr std::size_t cache_line = 64;

alignas(cache_line) char ring[ring_blocks][output_block_size];

// What the two threads share, a cache line for each thread's per-block
// writes: a store made at every block must not pull away a line that the
// other thread reads at every block.
struct SharedState {
    // Written by the compiling thread at every block. The plain counts are
    // its own: a stale look at the writer's count only makes it look again,
    // never decides a wake-up.
    alignas(cache_line) std::atomic<std::uint64_t> blocks_queued{0};
    std::uint64_t queued = 0;
    std::uint64_t written_seen = 0;

    // Written by the writer at every block.
    alignas(cache_line) std::atomic<std::uint64_t> blocks_written{0};

    // The count of the other side's counter that wakes a sleeping side; 0
    // while it is awake. Written as a side goes to sleep and as it is woken.
    alignas(cache_line) std::atomic<std::uint64_t> writer_sleeps_until{0};
    alignas(cache_line) std::atomic<std::uint64_t> compiler_sleeps_until{0};

    // Written only to drain, to stop and as the writer ends; the rest is set
    // before the writer starts.
    alignas(cache_line) std::atomic<bool> drain_wanted{false};
    std::atomic<unsigned> stop_requests{0};
    std::atomic<int> writer_failure{0};
    std::atomic<bool> writer_finished{false};
    int wake_writer_fd = -1;
    int wake_compiler_fd = -1;
    bool writes_to_regular_file = false;
};

constexpr std::size_t line_of(std::size_t offset) { return offset / cache_line; }
static_assert(std::is_standard_layout_v<SharedState>);
static_assert(line_of(offsetof(SharedState, written_seen)) == line_of(offsetof(SharedState, blocks_queued)),
              "the compiling thread's per-block writes share one line");
static_assert(line_of(offsetof(SharedState, blocks_written)) == line_of(offsetof(SharedState, blocks_queued)) + 1 &&
                  line_of(offsetof(SharedState, writer_sleeps_until)) ==
                      line_of(offsetof(SharedState, blocks_written)) + 1 &&
                  line_of(offsetof(SharedState, compiler_sleeps_until)) ==
                      line_of(offsetof(SharedState, writer_sleeps_until)) + 1 &&
                  line_of(offsetof(SharedState, drain_wanted)) ==
                      line_of(offsetof(SharedState, compiler_sleeps_until)) + 1,
              "each group starts a line of its own");
static_assert(line_of(offsetof(SharedState, writes_to_regular_file)) ==
                  line_of(offsetof(SharedState, drain_wanted)) &&
                  sizeof(SharedState) == 5 * cache_line,
              "the rarely written fields share the last line");

// Constant-initialised: the break handler may read it before start-up.
constinit SharedState shared;
std::thread writer;

void wake(int fd)
{
    const std::uint64_t token = 1;
    [[maybe_unused]] const ssize_t sent = write(fd, &token, sizeof token);
}

// Returns on a wake-up or a signal.
void sleep_on(int fd)
{
    std::uint64_t tokens = 0;
    [[maybe_unused]] const ssize_t received = read(fd, &tokens, sizeof tokens);
}

void wake_if_due(std::atomic<std::uint64_t>& sleeps_until, std::uint64_t count, int fd)
{
    std::uint64_t target = sleeps_until.load();
    if (target != 0 && count >= target && sleeps_until.compare_exchange_strong(target, 0)) wake(fd);
}

void wake_now(std::atomic<std::uint64_t>& sleeps_until, int fd)
{
    if (sleeps_until.exchange(0) != 0) wake(fd);
}

// A drain seen here is seen with every block queued before it.
void writer_sleep(std::uint64_t written)
{
    const std::uint64_t target = written + wake_after;
    shared.writer_sleeps_until.store(target);
    const bool draining = shared.drain_wanted.load();
    const std::uint64_t available = shared.blocks_queued.load();
    if (available < target && !(available > written && draining) && shared.stop_requests.load() == 0)
        sleep_on(shared.wake_writer_fd);
    shared.writer_sleeps_until.store(0);
}

void write_queued_blocks()
{
    // A descriptor table shared between threads costs every write a count
    // taken and dropped on the file; the writer's own copy spares that.
    static_cast<void>(unshare(CLONE_FILES));
    const int compiler_fd = shared.wake_compiler_fd;
    const bool to_regular_file = shared.writes_to_regular_file;
    std::uint64_t written = 0;
    // Looking at the compiling thread's count only when the blocks seen so
    // far are written keeps its cache line from moving between the cores at
    // every block.
    std::uint64_t available = 0;
    while (shared.stop_requests.load() == 0) {
        if (written == available) {
            available = shared.blocks_queued.load(std::memory_order_acquire);
            if (written == available) {
                writer_sleep(written);
                continue;
            }
        }
        // The lines of a block are still in the cache of the compiling
        // thread's core; fetching them two blocks ahead lets the fetch run
        // while this block's write is made.
        if (written + 2 < available)
            for (std::size_t line = 0; line < output_block_size; line += cache_line)
                __builtin_prefetch(ring[(written + 2) % ring_blocks] + line);
        const int result = host_output::write_all(ring[written % ring_blocks], output_block_size, to_regular_file,
                                                  {&shared.stop_requests, 0});
        if (result != 0) {
            if (result != host_output::given_up) shared.writer_failure.store(result);
            break;
        }
        shared.blocks_written.store(++written);
        wake_if_due(shared.compiler_sleeps_until, written, compiler_fd);
    }
    shared.writer_finished.store(true);
    wake(compiler_fd);
}

// Stores the count again in the order of the sleeping protocol, then wakes a
// writer that sleeps on a count it has.
void store_queued()
{
    shared.blocks_queued.exchange(shared.queued);
    wake_if_due(shared.writer_sleeps_until, shared.queued, shared.wake_writer_fd);
}

// A regular file never stalls: its writes are always waited for.
int wait_until_written(std::uint64_t target, host_output::GiveUp give_up)
{
    for (;;) {
        shared.compiler_sleeps_until.store(target);
        if (shared.blocks_written.load() >= target || shared.writer_finished.load()) break;
        sleep_on(shared.wake_compiler_fd);
        if (!shared.writes_to_regular_file && give_up.now()) {
            shared.compiler_sleeps_until.store(0);
            return host_output::given_up;
        }
    }
    shared.compiler_sleeps_until.store(0);
    shared.written_seen = shared.blocks_written.load();
    return shared.writer_finished.load() ? shared.writer_failure.load() : 0;
}

extern "C" void interrupt_write(int) {}

int new_wake_descriptor()
{
    const int fd = eventfd(0, EFD_CLOEXEC);
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

}  // namespace

bool start(bool to_regular_file)
{
    // On one core the writes cost the same from either thread, and handing
    // the blocks over only adds to them.
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) < 2) return false;
    if (shared.wake_writer_fd < 0) shared.wake_writer_fd = new_wake_descriptor();
    if (shared.wake_compiler_fd < 0) shared.wake_compiler_fd = new_wake_descriptor();
    if (shared.wake_writer_fd < 0 || shared.wake_compiler_fd < 0) return false;
    for (auto* counter : {&shared.blocks_queued, &shared.blocks_written, &shared.writer_sleeps_until,
                          &shared.compiler_sleeps_until})
        counter->store(0);
    shared.drain_wanted.store(false);
    shared.stop_requests.store(0);
    shared.writer_failure.store(0);
    shared.writer_finished.store(false);
    shared.queued = 0;
    shared.written_seen = 0;
    shared.writes_to_regular_file = to_regular_file;

    struct sigaction on_interrupt{};
    on_interrupt.sa_handler = interrupt_write;
    sigemptyset(&on_interrupt.sa_mask);
    sigaction(SIGURG, &on_interrupt, nullptr);

    sigset_t break_only;
    sigset_t compiler_mask;
    sigemptyset(&break_only);
    sigaddset(&break_only, SIGINT);
    pthread_sigmask(SIG_BLOCK, &break_only, &compiler_mask);
    bool started = true;
    try {
        writer = std::thread{write_queued_blocks};
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &compiler_mask, nullptr);
    return started;
}

int queue(const char* block, host_output::GiveUp give_up)
{
    std::uint64_t& queued = shared.queued;
    if (queued - shared.written_seen == ring_blocks) {
        shared.written_seen = shared.blocks_written.load(std::memory_order_acquire);
        if (queued - shared.written_seen == ring_blocks) {
            store_queued();
            // Sleeps until half the ring is free.
            if (const int result = wait_until_written(queued - ring_blocks + wake_after, give_up))
                return result;
        }
    }
    if (const int failure = shared.writer_failure.load(std::memory_order_relaxed)) return failure;
    std::memcpy(ring[queued % ring_blocks], block, output_block_size);
    // A full barrier here would hold the compiling thread at every block
    // until the ring's lines come back from the writer's core.
    shared.blocks_queued.store(++queued, std::memory_order_release);
    wake_if_due(shared.writer_sleeps_until, queued, shared.wake_writer_fd);
    return 0;
}

int wait_until_all_written(host_output::GiveUp give_up)
{
    shared.drain_wanted.store(true);
    wake_now(shared.writer_sleeps_until, shared.wake_writer_fd);
    const int result = wait_until_written(shared.queued, give_up);
    shared.drain_wanted.store(false);
    return result;
}

void wake_from_signal()
{
    if (shared.wake_compiler_fd >= 0) wake(shared.wake_compiler_fd);
}

void stop()
{
    if (!writer.joinable()) return;
    shared.stop_requests.fetch_add(1);
    wake_now(shared.writer_sleeps_until, shared.wake_writer_fd);
    while (!shared.writer_finished.load()) {
        pollfd finished{shared.wake_compiler_fd, POLLIN, 0};
        if (poll(&finished, 1, 1) > 0) sleep_on(shared.wake_compiler_fd);
        if (!shared.writer_finished.load()) pthread_kill(writer.native_handle(), SIGURG);
    }
    writer.join();
}

}  // namespace output_ring
