#pragma once

#include <string>
#include <string_view>

// Bytes with everything unprintable escaped, for failure messages.
std::string escaped(std::string_view bytes);

// Where two byte strings first differ, with the bytes around it escaped.
std::string describe_difference(std::string_view expected, std::string_view actual);
