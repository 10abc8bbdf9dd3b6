#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "child_wait.h"

// A fixed number of child processes (a compiler, or the assembler behind a
// run) at once, shared fairly among the requests that wait for one: a freed
// slot goes to the waiting request that has had the fewest so far, then to
// the smallest request, the older first among equals. A request that has
// just come thus goes ahead of one part way through many runs, a five-line
// compile goes ahead of a 16 KiB one, and requests alike take turns.
class ChildSlots {
public:
    // A request past its first `first_runs` leaves the last free slot to the
    // requests within theirs.
    ChildSlots(int count, std::uint64_t first_runs) : free_(count), keep_free_(count > 1 ? 1 : 0), first_runs_(first_runs) {}
    ChildSlots(const ChildSlots&) = delete;
    ChildSlots& operator=(const ChildSlots&) = delete;

    class Held {
    public:
        explicit Held(ChildSlots* slots, bool newcomer = false) : slots_(slots), newcomer_(newcomer) {}
        Held(Held&& other) noexcept : slots_(other.slots_), newcomer_(other.newcomer_) { other.slots_ = nullptr; }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held()
        {
            if (slots_) slots_->give_back();
        }
        explicit operator bool() const { return slots_ != nullptr; }
        // Within the request's first runs.
        bool newcomer() const { return newcomer_; }

    private:
        ChildSlots* slots_;
        bool newcomer_;
    };

    // One request's place in the order, shared by its threads.
    class Share {
    public:
        // `size`: the request's bytes, the measure of what its runs cost.
        Share(ChildSlots& slots, std::size_t size);

    private:
        friend ChildSlots;
        std::size_t size_;
        std::uint64_t ticket_;       // the request's arrival
        std::uint64_t granted_ = 0;  // slots it has had
    };

    // A slot once it is the share's turn; an empty one at the deadline, or
    // when the watch's client resets or the server stops.
    Held take(Share& share, const ChildWatch& watch, std::chrono::steady_clock::time_point deadline);

private:
    struct Waiter {
        Share* share;
        int wake_fd;
        bool granted = false;
        bool newcomer = false;
    };

    void give_back();
    void grant_waiting();
    bool may_take(const Share& share) const { return free_ > (share.granted_ < first_runs_ ? 0 : keep_free_); }
    // Counts a slot taken; whether it is one of the share's first runs.
    bool grant(Share& share);

    std::mutex mutex_;
    int free_;
    const int keep_free_;
    const std::uint64_t first_runs_;
    std::uint64_t tickets_ = 0;
    std::vector<Waiter*> waiting_;
};
