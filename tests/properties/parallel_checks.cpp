/*
 * Worker threads draw case indices from one shared atomic counter until it reaches the count, and
 * a mutex guards the list of faults they fill.
 */
#include "parallel_checks.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

std::vector<std::string> parallel_faults(std::size_t count, const std::function<std::string(std::size_t)>& check)
{
    constexpr std::size_t reported = 10;
    std::atomic<std::size_t> next{0};
    std::mutex guard;
    std::vector<std::string> faults;
    const auto work = [&] {
        for (std::size_t i; (i = next++) < count;) {
            std::string fault = check(i);
            if (fault.empty()) continue;
            const std::lock_guard lock{guard};
            // Faults are kept in order of arrival, not of index; past ten they are dropped, though
            // the remaining checks still run.
            if (faults.size() < reported) faults.push_back("case " + std::to_string(i) + ": " + fault);
        }
    };
    // hardware_concurrency may return 0, which the clamp turns into 4 threads.
    const std::size_t threads = std::clamp<std::size_t>(2 * std::thread::hardware_concurrency(), 4, 32);
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
    // Destroying a jthread joins it, so faults is final before the return.
    pool.clear();
    return faults;
}

std::size_t scaled(std::size_t count)
{
    double scale = PROPERTY_SCALE;
    if (const char* setting = std::getenv("PROPERTY_SCALE")) scale = std::atof(setting);
    return std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(count) * scale));
}
