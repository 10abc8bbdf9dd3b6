/*
 * Runs numbered checks on several threads and collects the faults they return. Both entry points
 * go through faults_of_cases, one with all the cases and the other with a shard's range.
 */
#include "parallel_faults.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "share_work.h"

std::size_t waiting_threads()
{
    // hardware_concurrency may return 0 when the count is unknown; the lower bound covers that.
    return std::clamp<std::size_t>(2 * std::thread::hardware_concurrency(), 4, 32);
}

std::size_t busy_threads()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}

namespace {

// The cases first .. first + count - 1.
Faults faults_of_cases(std::size_t first, std::size_t count, const std::function<std::string(std::size_t)>& check,
                       std::size_t threads)
{
    constexpr std::size_t kept = 10;
    std::mutex guard;
    Faults faults;
    share_work(count, std::max<std::size_t>(threads, 1) - 1, [&](std::size_t i) {
        std::string fault = check(first + i);
        if (fault.empty()) return;
        // Taken after the check has run, so the checks themselves are not serialized. Kept faults
        // stand in the order they were reported, not by case number.
        const std::lock_guard lock{guard};
        ++faults.count;
        if (faults.first.size() < kept) faults.first.push_back("case " + std::to_string(first + i) + ": " + fault);
    });
    return faults;
}

}  // namespace

Faults parallel_faults(std::size_t count, const std::function<std::string(std::size_t)>& check, std::size_t threads)
{
    return faults_of_cases(0, count, check, threads);
}

Faults shard_faults(std::size_t shard, std::size_t shards, std::size_t count,
                    const std::function<std::string(std::size_t)>& check)
{
    // Neighbouring shards share a bound, so no case is lost or repeated: 10 cases in 3 shards
    // start at 0, 3 and 6 and hold 3, 3 and 4.
    const std::size_t first = count * shard / shards;
    return faults_of_cases(first, count * (shard + 1) / shards - first, check, waiting_threads());
}

std::string faults_report(const Faults& faults)
{
    if (faults.count == 0) return "";
    return std::to_string(faults.count) + " faults, the first:\n" + faults.first.front();
}
