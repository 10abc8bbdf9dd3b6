#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compiler_output.h"
#include "listing_map.h"

// A line of the playground's own words under a compile error, where a
// learner's likely cause is known; the compiler's message is left as it is.
std::optional<std::string> compile_hint(std::string_view compiler, std::string_view source, const CompilerOutput& whole,
                                        const StopPosition& stop);
