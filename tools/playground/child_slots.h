#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "child_wait.h"

// A fixed number of child processes (a compiler, or the assembler behind a
// run) at once, shared among the requests that wait for one: a freed slot
// goes to the smallest waiting request, the older first among equals, so a
// five-line compile goes ahead of a 16 KiB one.
class ChildSlots {
public:
    explicit ChildSlots(int count) : free_(count) {}
    ChildSlots(const ChildSlots&) = delete;
    ChildSlots& operator=(const ChildSlots&) = delete;

    class Held {
    public:
        explicit Held(ChildSlots* slots) : slots_(slots) {}
        Held(Held&& other) noexcept : slots_(other.slots_) { other.slots_ = nullptr; }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held()
        {
            if (slots_) slots_->give_back();
        }
        explicit operator bool() const { return slots_ != nullptr; }

    private:
        ChildSlots* slots_;
    };

    // One request's place in the order, shared by its threads.
    class Share {
    public:
        // `size`: the request's bytes, the measure of what its runs cost.
        Share(ChildSlots& slots, std::size_t size);

    private:
        friend ChildSlots;
        std::size_t size_;
        std::uint64_t ticket_;  // the request's arrival
    };

    // A slot once it is the share's turn; an empty one at the deadline, or
    // when the watch's client resets or the server stops.
    Held take(Share& share, const ChildWatch& watch, std::chrono::steady_clock::time_point deadline);

private:
    struct Waiter {
        Share* share;
        int wake_fd;
        bool granted = false;
    };

    void give_back();
    void grant_waiting();

    std::mutex mutex_;
    int free_;
    std::uint64_t tickets_ = 0;
    std::vector<Waiter*> waiting_;
};
