#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "child_wait.h"

// A fixed number of child processes (a compiler, or the assembler behind a
// run) at once, shared among the requests that wait for one: a freed slot
// goes to the waiting request expected to cost least, the older first among
// equals, so a five-line compile goes ahead of a 16 KiB one. So that a stream
// of cheap requests cannot keep a costly one waiting for good, a request
// that has waited past the overdue time is due: while one is, every other
// freed slot goes to the oldest due request.
class ChildSlots {
public:
    ChildSlots(int count, std::chrono::milliseconds overdue_after) : free_(count), overdue_after_(overdue_after) {}
    ChildSlots(const ChildSlots&) = delete;
    ChildSlots& operator=(const ChildSlots&) = delete;

    class Held {
    public:
        explicit Held(ChildSlots* slots) : slots_(slots) {}
        Held(Held&& other) noexcept : slots_(other.slots_) { other.slots_ = nullptr; }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Held& operator=(Held&& other) noexcept
        {
            if (this == &other) return *this;
            if (slots_) slots_->give_back();
            slots_ = other.slots_;
            other.slots_ = nullptr;
            return *this;
        }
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
        // `cost`: what the request's runs are expected to take.
        Share(ChildSlots& slots, std::chrono::microseconds cost);

    private:
        friend ChildSlots;
        std::chrono::microseconds cost_;
        std::uint64_t ticket_;  // the request's place in the order of arrival
        std::chrono::steady_clock::time_point arrived_;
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
    // The waiter the next freed slot goes to, or the end.
    std::vector<Waiter*>::iterator next_waiter();

    std::mutex mutex_;
    int free_;
    std::chrono::milliseconds overdue_after_;
    bool last_went_to_due_ = false;
    std::uint64_t tickets_ = 0;
    std::vector<Waiter*> waiting_;
};
