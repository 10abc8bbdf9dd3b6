#pragma once

#include <cstddef>
#include <functional>

#include "child_slots.h"

// Calls job(0) to job(count - 1) on this thread and on one more thread for
// each child slot the server has free but one (the caller holds a slot of
// its own), so a request's compiles run side by side within the server's
// child limit.
// Returns once every job has returned; the first exception a job throws is
// rethrown, and no job starts after it.
void run_side_by_side(ChildSlots& slots, std::size_t count, const std::function<void(std::size_t)>& job);
