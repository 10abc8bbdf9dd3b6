#pragma once

#include <cstddef>
#include <functional>

// Calls job(0) to job(count - 1), each once, on this thread and on up to
// `helpers` more threads, each thread taking the next job not yet taken.
// Returns once every job has returned; the first exception a job throws is
// rethrown, and no job starts after it.
void share_work(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& job);
