#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Delta debugging: the source made smaller, first by whole lines and then by
// characters, keeping each removal after which it still fails the same way,
// until no one line and then no one character can go. Stops early, with
// the smallest found, after `most_tries` tries.
std::string shrunk(std::string source, const std::function<bool(const std::string&)>& still_fails,
                   std::size_t most_tries);
