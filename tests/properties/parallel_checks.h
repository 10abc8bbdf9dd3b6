#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Runs check(0) .. check(count - 1) on a pool of threads (the checks start
// processes and mostly wait) and returns the faults they report, each
// prefixed with its index; an empty string from a check means no fault.
std::vector<std::string> parallel_faults(std::size_t count, const std::function<std::string(std::size_t)>& check);

// A count of generated inputs, scaled down in the sanitizer build and by the
// PROPERTY_SCALE environment variable.
std::size_t scaled(std::size_t count);
