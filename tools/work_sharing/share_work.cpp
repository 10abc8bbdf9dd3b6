/*
 * Runs numbered jobs on several threads that draw their indexes from one atomic counter, so a
 * thread with short jobs takes more of them.
 */
#include "share_work.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

void share_work(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& job)
{
    std::atomic<std::size_t> next = 0;
    std::mutex failure_lock;
    std::exception_ptr failure;
    const auto work = [&] {
        for (std::size_t at; (at = next.fetch_add(1)) < count;) {
            try {
                job(at);
            } catch (...) {
                const std::lock_guard hold(failure_lock);
                if (!failure) failure = std::current_exception();
                // Later draws now get count or more and end their loops; jobs already running
                // finish.
                next = count;
            }
        }
    };
    // With this thread at work too, more than count - 1 helpers find no job.
    helpers = std::min(helpers, count > 0 ? count - 1 : 0);
    std::vector<std::jthread> threads;
    for (std::size_t helper = 0; helper < helpers; ++helper) threads.emplace_back(work);
    work();
    // Destroying a jthread joins it, so failure is read without the lock only after its last
    // writer is done.
    threads.clear();
    if (failure) std::rethrow_exception(failure);
}
