#pragma once

#include <string>
#include <string_view>

// Whether the bytes from 0x80 on are spelled as \xNN, or kept: a UTF-8 text
// shown to a reader as it was given (an input name from a JSON request).
enum class PastAscii { escaped, kept };

// Bytes as a C string spells them, for a report, a trace or a message to
// show: \t, \r, \n and \a (BEL opens a compiler's error line), a backslash
// and the quote the text stands between escaped with a backslash, every
// other byte outside printable ASCII as \xNN in lower-case hex.
std::string c_escaped(std::string_view bytes, char quote = '"', PastAscii past_ascii = PastAscii::escaped);
