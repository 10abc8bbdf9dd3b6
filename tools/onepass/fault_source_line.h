#pragma once

#include <optional>
#include <string>

#include "compile_source.h"

// The source line that made a listing line, as the playground maps it: from
// one run of the compiler's trace variant. Nothing when the line made no
// code of its own or the trace variant cannot tell (a source past its trace
// limit, say): the caller then names the listing line alone.
std::optional<int> source_line_of(const Compiled& compiled, const std::string& compiler, int listing_line);
