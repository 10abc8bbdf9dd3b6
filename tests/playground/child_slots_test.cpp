// The order in which waiting requests get a freed child slot.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_slots.h"

namespace {

using namespace std::chrono_literals;

// With the one slot held, requests of the given sizes start waiting in that
// order; the slot is then freed, and each in turn takes it and frees it.
std::vector<std::string> order_of_turns(const std::vector<std::size_t>& sizes)
{
    ChildSlots slots(1);
    ChildSlots::Share holder_share(slots, 0);
    std::optional<ChildSlots::Held> held{slots.take(holder_share, {}, std::chrono::steady_clock::now() + 1s)};
    std::mutex guard;
    std::vector<std::string> turns;
    std::vector<std::jthread> waiters;
    for (const std::size_t size : sizes) {
        waiters.emplace_back([&, size] {
            ChildSlots::Share share(slots, size);
            const ChildSlots::Held slot = slots.take(share, {}, std::chrono::steady_clock::now() + 5s);
            const std::lock_guard lock(guard);
            turns.push_back(slot ? std::to_string(size) : "none");
        });
        // Each is waiting before the next comes.
        std::this_thread::sleep_for(20ms);
    }
    held.reset();
    waiters.clear();
    return turns;
}

TEST(ChildSlots, TheSmallestWaitingRequestGoesFirstThenTheOlder)
{
    EXPECT_EQ(order_of_turns({16384, 40, 16384, 40}), (std::vector<std::string>{"40", "40", "16384", "16384"}));
}

}  // namespace
