#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compiler_output.h"

// A line for a source written for another of the three compilers: an
// assignment given to progcomp, or a program given to spacedcomp or
// barecomp. Nothing when the error does not show that.
std::optional<std::string> wrong_compiler_hint(std::string_view compiler, std::string_view source,
                                               const CompilerOutput& whole);
