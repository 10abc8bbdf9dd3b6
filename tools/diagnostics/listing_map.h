#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Which listing lines each source line produced, and where a compile that
// did not finish stopped.

struct SourceLineCode {
    int source_line = 0;      // 1-based
    int first_listing_line = 0;  // 1-based; meaningful when count > 0
    int count = 0;
};

struct StopPosition {
    std::size_t offset = 0;   // bytes the compiler read, the one it stopped on included
    int line = 1;             // 1-based line and column of that byte, or of the end of the text
    int column = 1;
    bool at_end = false;      // it had read past the end of the text, or found it there
};

struct ListingMap {
    std::vector<SourceLineCode> lines;
    std::optional<StopPosition> stopped_at;  // for an error report or a run-time stop
    int compiler_runs = 0;                   // beyond the whole source's own run
};
