#pragma once

#include <cstddef>

// A count of generated inputs, scaled down in the sanitizer build and by the
// PROPERTY_SCALE environment variable.
std::size_t scaled(std::size_t count);
