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
    std::size_t offset = 0;   // length of the shortest prefix giving the whole output
    int line = 1;             // 1-based line and column of the last byte that prefix needs
    int column = 0;
};

struct ListingMap {
    std::vector<SourceLineCode> lines;
    std::optional<StopPosition> stopped_at;  // for an error report or a run-time stop
    int compiler_runs = 0;                   // beyond the whole source's own run
};

using CompileFunction = std::function<CompilerOutput(std::string_view source)>;

ListingMap map_listing(std::string_view source, const CompilerOutput& whole, const CompileFunction& compile);
