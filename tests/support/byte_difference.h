#pragma once

#include <string>
#include <string_view>

#include "c_escaped.h"

// Where two byte strings first differ, with the bytes around it escaped.
std::string describe_difference(std::string_view expected, std::string_view actual);
