#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "side_by_side.h"

namespace {

TEST(SideBySide, RunsEveryJobOnceAndLeavesOneSlotFree)
{
    ChildSlots slots(4);
    const ChildSlots::Held own = slots.try_take();
    std::vector<std::atomic<int>> runs(50);
    std::atomic<bool> another_request_got_a_slot = true;
    run_side_by_side(slots, runs.size(), [&](std::size_t at) {
        ++runs[at];
        if (!slots.try_take()) another_request_got_a_slot = false;
    });
    for (const std::atomic<int>& count : runs) EXPECT_EQ(count, 1);
    EXPECT_TRUE(another_request_got_a_slot);
    // Every helper's slot is back.
    const ChildSlots::Held a = slots.try_take(), b = slots.try_take(), c = slots.try_take();
    EXPECT_TRUE(a && b && c);
}

TEST(SideBySide, RethrowsTheFirstFailureAndStartsNoJobAfterIt)
{
    ChildSlots slots(1);  // no helpers: the jobs run in order on this thread
    std::vector<std::size_t> started;
    EXPECT_THROW(run_side_by_side(slots, 10,
                                  [&](std::size_t at) {
                                      started.push_back(at);
                                      if (at == 3) throw std::runtime_error("the compiler ran past its limit");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(started, (std::vector<std::size_t>{0, 1, 2, 3}));
}

}  // namespace
