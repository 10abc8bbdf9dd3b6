// The order in which waiting requests get a freed child slot.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_slots.h"

namespace {

using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

// With the one slot held, requests of the given costs (in microseconds)
// start waiting in that order; the slot is then freed, and each in turn
// takes it and frees it.
std::vector<std::string> order_of_turns(const std::vector<int>& costs)
{
    ChildSlots slots(1, 10s);
    ChildSlots::Share holder_share(slots, 0us);
    std::optional<ChildSlots::Held> held{slots.take(holder_share, {}, std::chrono::steady_clock::now() + 1s)};
    std::mutex guard;
    std::vector<std::string> turns;
    std::vector<std::jthread> waiters;
    for (const int cost : costs) {
        waiters.emplace_back([&, cost] {
            ChildSlots::Share share(slots, std::chrono::microseconds(cost));
            const ChildSlots::Held slot = slots.take(share, {}, std::chrono::steady_clock::now() + 5s);
            const std::lock_guard lock(guard);
            turns.push_back(slot ? std::to_string(cost) : "none");
        });
        // Each is waiting before the next comes.
        std::this_thread::sleep_for(20ms);
    }
    held.reset();
    waiters.clear();
    return turns;
}

TEST(ChildSlots, TheCheapestWaitingRequestGoesFirstThenTheOlder)
{
    EXPECT_EQ(order_of_turns({16384, 40, 16384, 40}), (std::vector<std::string>{"40", "40", "16384", "16384"}));
}

// Three cheap requests in a loop, each holding the one slot for 10 ms: a
// costly request that waits among them is due after 100 ms and then takes
// the next slot but one, well before its deadline.
TEST(ChildSlots, CheapRequestsInALoopDoNotKeepACostlyOneWaiting)
{
    ChildSlots slots(1, 100ms);
    std::atomic<bool> done = false;
    std::vector<std::jthread> cheap;
    for (int count = 0; count < 3; ++count)
        cheap.emplace_back([&] {
            while (!done) {
                ChildSlots::Share share(slots, 40ms);
                if (const ChildSlots::Held slot = slots.take(share, {}, Clock::now() + 5s))
                    std::this_thread::sleep_for(10ms);
            }
        });
    std::this_thread::sleep_for(50ms);
    const auto start = Clock::now();
    ChildSlots::Share costly(slots, 200ms);
    const bool served = static_cast<bool>(slots.take(costly, {}, start + 2s));
    const auto waited = Clock::now() - start;
    done = true;
    EXPECT_TRUE(served);
    EXPECT_LT(waited, 1s);
    EXPECT_GE(waited, 90ms);
}

}  // namespace
