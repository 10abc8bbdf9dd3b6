#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "listing_map.h"

// A compile that ended well may have stopped reading before the end of the
// text: an assignment compiler ends the assignment at the first character
// that cannot go on with its expression (x := 3.5 ends at the '.'), progcomp
// its program after END. Text other than blanks there is compiled by no one
// and nothing else says so: a note for the learner, FILE:LINE:COLUMN: and
// the words, at the character the compiler stopped at. Nothing when the
// compiler read to the end, or only blanks follow.
std::optional<std::string> unread_text_note(std::string_view file, std::string_view compiler, std::string_view source,
                                            const StopPosition& stop);
