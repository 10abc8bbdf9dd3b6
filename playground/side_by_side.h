#pragma once

#include <cstddef>
#include <functional>

// Calls job(0) to job(count - 1) on this thread and on helper threads, at
// most most_threads in all; each job waits for its own child slot, so the
// threads only let a request's compiles run side by side as far as the
// slots' fair share allows.
// Returns once every job has returned; the first exception a job throws is
// rethrown, and no job starts after it.
void run_side_by_side(std::size_t most_threads, std::size_t count, const std::function<void(std::size_t)>& job);
