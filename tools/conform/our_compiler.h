#pragma once

#include <string>

// The path of one of our compilers: beside the running program when it is
// installed there, else the one built in this build tree.
std::string our_compiler(const std::string& program);
