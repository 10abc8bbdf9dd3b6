#pragma once

#include <string>
#include <string_view>

// A listing in our layout: what a learner's compiler may lay out otherwise
// and still mean the same. Each line's indentation and the blanks between an
// instruction and its operands become ours, blank lines go, and every line
// ends in CR LF; the text of the operands is kept as written.
std::string in_our_layout(std::string_view listing);
