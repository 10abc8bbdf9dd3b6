#pragma once

#include <cstddef>
#include <string>

#include "language_generator.h"

// Changes to generated inputs, and inputs nested to a given depth.

// Nesting of the given depth around an innermost construct.
std::string parenthesised_assignment(std::size_t depth, bool around_name);
std::string program_with_nested_blocks(std::size_t depth, bool innermost_empty);
std::string program_with_nested_statements(std::size_t depth, Rng& rng);

// One to three random damages: bytes flipped, inserted or deleted, a byte
// 26, case changed, blanks and line ends inserted, very long names and
// numbers inserted, a slice doubled, the end cut off.
std::string corrupted(Rng& rng, std::string text);

// The same text with letters in random other cases.
std::string recased(Rng& rng, std::string text);

// The same text with every run of blanks replaced by another such run.
std::string with_blanks_moved(Rng& rng, const std::string& text);
