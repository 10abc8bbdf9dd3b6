#pragma once

#include <string>
#include <string_view>

// Bytes as a failure report shows them: \t, \r, \n and \a for the control
// bytes the compilers write (BEL opens an error line), every other
// unprintable byte as \xNN, a backslash and a quote escaped.
std::string escaped(std::string_view bytes);
