#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "compiler_output.h"

// Which listing lines each source line produced, and where a compile that
// did not finish stopped, found by compiling prefixes of the source.

struct SourceLineCode {
    int source_line = 0;      // 1-based
    int first_listing_line = 0;  // 1-based; meaningful when count > 0
    int count = 0;
};

struct StopPosition {
    std::size_t offset = 0;   // bytes the compiler read, the one it stopped on included
    int line = 1;             // 1-based line and column of that byte, or of the end of the text
    int column = 1;
    bool at_end = false;      // it stopped wanting more text than there is
};

struct ListingMap {
    std::vector<SourceLineCode> lines;
    std::optional<StopPosition> stopped_at;  // for an error report or a run-time stop
    int compiler_runs = 0;                   // beyond the whole source's own run
};

using CompileFunction = std::function<CompilerOutput(std::string_view source)>;
// Calls job(0) to job(count - 1), side by side where it can, and returns
// once all have returned; the first exception a job throws is rethrown.
using SideBySide = std::function<void(std::size_t count, const std::function<void(std::size_t)>& job)>;

ListingMap map_listing(std::string_view source, const CompilerOutput& whole, const CompileFunction& compile,
                       const SideBySide& side_by_side);

// Where a compile that stopped (an error or a run-time stop) stopped, found
// as map_listing finds it, without mapping the lines.
StopPosition find_stop(std::string_view source, const CompilerOutput& whole, const CompileFunction& compile,
                       const SideBySide& side_by_side);
