#pragma once

#include <string>
#include <string_view>

#include "escaped_bytes.h"

// Where two byte strings first differ, with the bytes around it escaped.
std::string describe_difference(std::string_view expected, std::string_view actual);
