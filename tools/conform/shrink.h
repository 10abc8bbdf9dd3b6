#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Delta debugging: the source made smaller, first by whole lines and then by
// characters, keeping each removal after which it still fails the same way,
// until no one line and then no one character can go. Stops early, with
// the smallest found, after `most_tries` tries or at the deadline.
std::string shrunk(std::string source, const std::function<bool(const std::string&)>& still_fails,
                   std::size_t most_tries,
                   std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// The smallest depth, from 1 up to `depth`, at which the source still fails,
// by halving the span of depths that may: a row nests one shape, so the
// failure holds from some depth on. Stops at the deadline with the
// smallest found.
int shrunk_depth(int depth, const std::function<bool(int)>& still_fails,
                 std::chrono::steady_clock::time_point deadline);
