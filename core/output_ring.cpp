#include "output_ring.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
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

alignas(64) char ring[ring_blocks][output_block_size];

// Each side writes its own counters, on cache lines of their own.
struct alignas(64) Counter {
    std::atomic<std::uint64_t> value{0};
};
Counter blocks_queued;
Counter blocks_written;
// The count of the other side's counter that wakes a sleeping side; 0 while
// it is awake.
Counter writer_sleeps_until;
Counter compiler_sleeps_until;

std::atomic<bool> drain_wanted{false};
std::atomic<unsigned> stop_requests{0};
std::atomic<int> writer_failure{0};
std::atomic<bool> writer_finished{false};

int wake_writer_fd = -1;
int wake_compiler_fd = -1;
bool writes_to_regular_file = false;
std::thread writer;

// The compiling thread's own count, and its last look at the writer's: a
// stale look only makes it look again, never decides a wake-up.
std::uint64_t queued = 0;
std::uint64_t written_seen = 0;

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

void wake_if_due(Counter& sleeps_until, std::uint64_t count, int fd)
{
    std::uint64_t target = sleeps_until.value.load();
    if (target != 0 && count >= target && sleeps_until.value.compare_exchange_strong(target, 0)) wake(fd);
}

void wake_now(Counter& sleeps_until, int fd)
{
    if (sleeps_until.value.exchange(0) != 0) wake(fd);
}

// Each sleeping side first says what wakes it, then looks again, and the
// other side changes its counter before it reads that: one of the two
// always sees the other (all sequentially consistent). The compiling thread
// stores its count after a block without that order, and orders it before
// it waits (see publish_queued); a drain seen here is seen with every
// block queued before it.
void writer_sleep(std::uint64_t written)
{
    const std::uint64_t target = written + wake_after;
    writer_sleeps_until.value.store(target);
    const bool draining = drain_wanted.load();
    const std::uint64_t available = blocks_queued.value.load();
    if (available < target && !(available > written && draining) && stop_requests.load() == 0)
        sleep_on(wake_writer_fd);
    writer_sleeps_until.value.store(0);
}

void hand_on_blocks()
{
    // A descriptor table shared between threads costs every write a count
    // taken and dropped on the file; the writer's own copy spares that. The
    // compiling thread opens nothing after the writer starts.
    static_cast<void>(unshare(CLONE_FILES));
    // Read once: beside them lie globals that the compiling thread writes
    // at every call, and a read at every block would pull that cache line
    // over from its core and back.
    const int compiler_fd = wake_compiler_fd;
    const bool to_regular_file = writes_to_regular_file;
    std::uint64_t written = 0;
    // The compiling thread stores its counter after every block: looking at
    // it only when the blocks seen so far are written keeps its cache line
    // from moving between the cores at every block.
    std::uint64_t available = 0;
    while (stop_requests.load() == 0) {
        if (written == available) {
            available = blocks_queued.value.load(std::memory_order_acquire);
            if (written == available) {
                writer_sleep(written);
                continue;
            }
        }
        // The lines of a block are still in the cache of the compiling
        // thread's core; fetching them two blocks ahead lets the fetch run
        // while this block's write is made.
        if (written + 2 < available)
            for (std::size_t line = 0; line < output_block_size; line += 64)
                __builtin_prefetch(ring[(written + 2) % ring_blocks] + line);
        const int result = host_output::pass_on(ring[written % ring_blocks], output_block_size, to_regular_file,
                                                {&stop_requests, 0});
        if (result != 0) {
            if (result != host_output::given_up) writer_failure.store(result);
            break;
        }
        blocks_written.value.store(++written);
        wake_if_due(compiler_sleeps_until, written, compiler_fd);
    }
    writer_finished.store(true);
    wake(compiler_fd);
}

// Stores the count again in the order of the sleeping protocol, then wakes a
// writer that sleeps on a count it has.
void publish_queued()
{
    blocks_queued.value.exchange(queued);
    wake_if_due(writer_sleeps_until, queued, wake_writer_fd);
}

// A regular file never stalls: its writes are always waited for.
int wait_until_written(std::uint64_t target, host_output::GiveUp give_up)
{
    for (;;) {
        compiler_sleeps_until.value.store(target);
        if (blocks_written.value.load() >= target || writer_finished.load()) break;
        sleep_on(wake_compiler_fd);
        if (!writes_to_regular_file && give_up.now()) {
            compiler_sleeps_until.value.store(0);
            return host_output::given_up;
        }
    }
    compiler_sleeps_until.value.store(0);
    written_seen = blocks_written.value.load();
    return writer_finished.load() ? writer_failure.load() : 0;
}

extern "C" void interrupt_write(int) {}

// Above the standard streams, so that a closed one stays closed.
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
    if (wake_writer_fd < 0) wake_writer_fd = new_wake_descriptor();
    if (wake_compiler_fd < 0) wake_compiler_fd = new_wake_descriptor();
    if (wake_writer_fd < 0 || wake_compiler_fd < 0) return false;
    for (Counter* counter : {&blocks_queued, &blocks_written, &writer_sleeps_until, &compiler_sleeps_until})
        counter->value.store(0);
    drain_wanted.store(false);
    stop_requests.store(0);
    writer_failure.store(0);
    writer_finished.store(false);
    queued = 0;
    written_seen = 0;
    writes_to_regular_file = to_regular_file;

    // The signal that stop() sends to cut a blocked write short.
    struct sigaction on_interrupt{};
    on_interrupt.sa_handler = interrupt_write;
    sigemptyset(&on_interrupt.sa_mask);
    sigaction(SIGURG, &on_interrupt, nullptr);

    // The keyboard break must reach the compiling thread, which notices it.
    sigset_t break_only;
    sigset_t compiler_mask;
    sigemptyset(&break_only);
    sigaddset(&break_only, SIGINT);
    pthread_sigmask(SIG_BLOCK, &break_only, &compiler_mask);
    bool started = true;
    try {
        writer = std::thread{hand_on_blocks};
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &compiler_mask, nullptr);
    return started;
}

int queue(const char* block, host_output::GiveUp give_up)
{
    if (queued - written_seen == ring_blocks) {
        written_seen = blocks_written.value.load(std::memory_order_acquire);
        if (queued - written_seen == ring_blocks) {
            publish_queued();
            // Sleeps until half the ring is free.
            if (const int result = wait_until_written(queued - ring_blocks + wake_after, give_up))
                return result;
        }
    }
    if (const int failure = writer_failure.load(std::memory_order_relaxed)) return failure;
    std::memcpy(ring[queued % ring_blocks], block, output_block_size);
    // A full barrier here would hold the compiling thread at every block
    // until the ring's lines come back from the writer's core. A look that
    // misses a writer just gone to sleep is made good by a later block's, or
    // by publish_queued before the compiling thread waits.
    blocks_queued.value.store(++queued, std::memory_order_release);
    wake_if_due(writer_sleeps_until, queued, wake_writer_fd);
    return 0;
}

int drain(host_output::GiveUp give_up)
{
    drain_wanted.store(true);
    wake_now(writer_sleeps_until, wake_writer_fd);
    const int result = wait_until_written(queued, give_up);
    drain_wanted.store(false);
    return result;
}

void wake_from_signal()
{
    if (wake_compiler_fd >= 0) wake(wake_compiler_fd);
}

void stop()
{
    if (!writer.joinable()) return;
    stop_requests.fetch_add(1);
    wake_now(writer_sleeps_until, wake_writer_fd);
    while (!writer_finished.load()) {
        pollfd finished{wake_compiler_fd, POLLIN, 0};
        if (poll(&finished, 1, 1) > 0) sleep_on(wake_compiler_fd);
        // A write blocked on a stalled reader returns only to a signal.
        if (!writer_finished.load()) pthread_kill(writer.native_handle(), SIGURG);
    }
    writer.join();
}

}  // namespace output_ring
