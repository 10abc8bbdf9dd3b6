#pragma once

#include <cstddef>
#include <string>

#include "damaged_source.h"
#include "language_generator.h"

// Changes to generated inputs, and inputs nested to a given depth.

// Nesting of the given depth around an innermost construct.
std::string parenthesised_assignment(std::size_t depth, bool around_name);
std::string program_with_nested_blocks(std::size_t depth, bool innermost_empty);
std::string program_with_nested_statements(std::size_t depth, Rng& rng);

// The same text with every run of blanks replaced by another such run.
std::string with_blanks_moved(Rng& rng, const std::string& text);
