#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "share_work.h"

namespace {

using namespace std::chrono_literals;

// The first jobs each wait until as many have started as there are threads:
// they all return only if the helpers really work side by side.
TEST(ShareWork, RunsEveryJobOnceOnEveryThreadAtOnce)
{
    constexpr std::size_t helpers = 3;
    std::vector<std::atomic<int>> runs(40);
    std::mutex guard;
    std::condition_variable started_one;
    std::size_t started = 0;
    bool all_met = true;
    share_work(runs.size(), helpers, [&](std::size_t at) {
        ++runs[at];
        if (at > helpers) return;
        std::unique_lock lock{guard};
        ++started;
        started_one.notify_all();
        if (!started_one.wait_for(lock, 10s, [&] { return started == helpers + 1; })) all_met = false;
    });
    EXPECT_TRUE(all_met);
    for (const std::atomic<int>& count : runs) EXPECT_EQ(count, 1);
}

}  // namespace
