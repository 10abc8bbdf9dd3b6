#include "side_by_side.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

void run_side_by_side(ChildSlots& slots, std::size_t count, const std::function<void(std::size_t)>& job)
{
    std::atomic<std::size_t> next = 0;
    std::mutex failure_lock;
    std::exception_ptr failure;
    auto work = [&] {
        for (std::size_t at; (at = next.fetch_add(1)) < count;) {
            try {
                job(at);
            } catch (...) {
                const std::lock_guard hold(failure_lock);
                if (!failure) failure = std::current_exception();
                next = count;
            }
        }
    };

    std::vector<std::unique_ptr<ChildSlots::Held>> helpers;
    bool all_taken = false;
    while (helpers.size() + 1 < count) {
        std::unique_ptr<ChildSlots::Held> slot{new ChildSlots::Held(slots.try_take())};
        if (!*slot) {
            all_taken = true;
            break;
        }
        helpers.push_back(std::move(slot));
    }
    // One slot stays free, so that the helpers alone never turn the next
    // request away as busy.
    if (all_taken && !helpers.empty()) helpers.pop_back();
    std::vector<std::jthread> threads;
    for (std::size_t helper = 0; helper < helpers.size(); ++helper) threads.emplace_back(work);
    work();
    threads.clear();
    if (failure) std::rethrow_exception(failure);
}
