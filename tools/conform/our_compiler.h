#pragma once

#include <string>

// The path of one of our compilers: in the build tree the build's own,
// installed the one beside onepass.
std::string our_compiler(const std::string& program);
