/*
 * Checks run_side_by_side from inside the jobs it runs: the first test counts runs and overlap
 * with atomics, the second records which indices one thread starts up to a throwing job.
 */
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "side_by_side.h"

namespace {

TEST(SideBySide, RunsEveryJobOnceOnAtMostTheThreadsGiven)
{
    std::vector<std::atomic<int>> runs(50);
    std::atomic<int> running = 0, most_running = 0;
    run_side_by_side(4, runs.size(), [&](std::size_t at) {
        const int now = ++running;
        // Raises the maximum to now: a failed exchange reloads seen, so the loop ends once another
        // thread has stored as much or more.
        for (int seen = most_running; seen < now && !most_running.compare_exchange_weak(seen, now);) {
        }
        ++runs[at];
        // Keeps the job open so that others overlap it; the lower bound of 2 rests on this.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --running;
    });
    for (const std::atomic<int>& count : runs) EXPECT_EQ(count, 1);
    EXPECT_LE(most_running, 4);
    EXPECT_GE(most_running, 2);
}

TEST(SideBySide, RethrowsTheFirstFailureAndStartsNoJobAfterIt)
{
    std::vector<std::size_t> started;
    // One thread: the jobs run in order on this one.
    EXPECT_THROW(run_side_by_side(1, 10,
                                  [&](std::size_t at) {
                                      started.push_back(at);
                                      if (at == 3) throw std::runtime_error("the compiler ran past its limit");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(started, (std::vector<std::size_t>{0, 1, 2, 3}));
}

}  // namespace
