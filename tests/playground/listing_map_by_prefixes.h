#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "compiler_output.h"
#include "listing_map.h"

// The map and the stop found without a trace, by compiling prefixes of the
// source: the playground's method before its compilers had trace variants,
// kept as the reference that the traced map is compared with.

using CompileFunction = std::function<CompilerOutput(std::string_view source)>;
// Calls job(0) to job(count - 1), side by side where it can, and returns
// once all have returned; the first exception a job throws is rethrown.
using SideBySide = std::function<void(std::size_t count, const std::function<void(std::size_t)>& job)>;

ListingMap map_listing(std::string_view source, const CompilerOutput& whole, const CompileFunction& compile,
                       const SideBySide& side_by_side);
