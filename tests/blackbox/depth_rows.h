#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The nesting rows: how deep each construct nests before the 65520-byte
// stack runs out, with the inputs and listings at each depth.

namespace depth_inputs {
std::string repeated(std::string_view piece, int times);
std::string program(std::string_view statements);
std::string l(int number);
}  // namespace depth_inputs

// Depth d compiles and depth d + 1 makes stop 202 after the lines written so far.
struct DepthRow {
    std::string name;
    std::string compiler;
    int deepest;
    std::function<std::string(int)> input;
    std::function<std::string(int)> listing;      // the whole listing at a depth that compiles
    std::function<std::string(int)> before_stop;  // what stands before the stop one level deeper
};

std::vector<DepthRow> depth_rows();
