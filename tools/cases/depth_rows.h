#pragma once

#include <functional>
#include <string>
#include <vector>

// Nesting against the 65520-byte stack: depth `deepest` compiles and depth
// deepest + 1 makes run-time stop 202 after the lines written so far.
struct DepthRow {
    std::string name;
    std::string compiler;
    int deepest;
    std::function<std::string(int)> input;
    std::function<std::string(int)> listing;      // the whole listing at a depth that compiles
    std::function<std::string(int)> before_stop;  // what stands before the stop one level deeper
};

std::vector<DepthRow> depth_rows();
