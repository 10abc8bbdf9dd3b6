/*
 * Turns a cap that includes the calling thread into share_work's count of helpers: a cap of 4 with
 * 3 jobs gives 2 helpers.
 */
#include "side_by_side.h"

#include <algorithm>

#include "share_work.h"

void run_side_by_side(std::size_t most_threads, std::size_t count, const std::function<void(std::size_t)>& job)
{
    const std::size_t threads = std::min(most_threads, count);
    share_work(count, threads > 1 ? threads - 1 : 0, job);
}
