#pragma once

#include <string>

#include "language_generator.h"

// One to three random damages: bytes flipped, inserted or deleted, a byte
// 26, case changed, blanks and line ends inserted, very long names and
// numbers inserted, a slice doubled, the end cut off.
std::string corrupted(Rng& rng, std::string text);

// The same text with letters in random other cases.
std::string recased(Rng& rng, std::string text);
