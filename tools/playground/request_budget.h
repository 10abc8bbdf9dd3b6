#pragma once

#include <atomic>
#include <chrono>

#include "child_slots.h"
#include "child_wait.h"
#include "refusal.h"
#include "server_limits.h"

// What one request may spend on its child runs, all of them together: wall
// time from when it began, and the CPU time the runs use; and its share of
// the child slots, each waited for at most the slot wait. Its threads share
// it. Each refusal is thrown as a Refusal: 503 when no slot came free in
// time, 504 once the budget is spent, the abandoned one when the client
// has gone.
class RequestBudget {
public:
    // `cost`: what its runs are expected to take, which places it among the waiters.
    RequestBudget(ChildSlots& slots, const Limits& limits, const ChildWatch& watch, std::chrono::microseconds cost);

    // A slot for one run, in the request's turn. It is held on, so that its
    // output is taken apart and the reply built and written out under it:
    // no more replies are built at once than there are slots. The next
    // run's take gives it back first, and so does the budget's end. One
    // thread at a time takes the request's slots.
    void take_slot();
    // The watch for one run: each run's limit, cut to what is left of the wall time.
    ChildWatch run_watch() const;
    // The refusal for a run stopped at its watch's limit.
    Refusal run_timed_out() const;
    // Counts a run's CPU time; throws once the CPU time is spent.
    void charge(std::chrono::microseconds cpu);

private:
    ChildSlots& slots_;
    ChildSlots::Share share_;
    ChildSlots::Held slot_{nullptr};
    const Limits& limits_;
    ChildWatch watch_;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<std::chrono::microseconds::rep> cpu_used_ = 0;
};
