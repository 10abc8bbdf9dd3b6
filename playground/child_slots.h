#pragma once

#include <atomic>

// A fixed number of requests that may each run one child process (a
// compiler, or the assembler behind a run) at a time; past it a request is
// refused at once rather than queued.
class ChildSlots {
public:
    explicit ChildSlots(int count) : free_(count) {}

    class Held {
    public:
        explicit Held(ChildSlots* slots) : slots_(slots) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held()
        {
            if (slots_) slots_->free_.fetch_add(1);
        }
        explicit operator bool() const { return slots_ != nullptr; }

    private:
        ChildSlots* slots_;
    };

    Held try_take()
    {
        for (int free = free_.load(); free > 0;)
            if (free_.compare_exchange_weak(free, free - 1)) return Held{this};
        return Held{nullptr};
    }

private:
    std::atomic<int> free_;
};
