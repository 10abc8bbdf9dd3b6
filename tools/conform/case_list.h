#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The cases for one of our programs, in order: every row of the black-box
// tables, the depth rows one level either side of the deepest, then the
// generated sources, valid and damaged, each made from the seed and its own
// number alone, so that a case reproduces by its name.

struct ConformCase {
    std::string name;        // "table/if_else", "depth/ifs/48", "generated/17"
    std::string source;
};

bool is_our_program(const std::string& program);

std::vector<ConformCase> conform_cases(const std::string& program, std::size_t generated, std::uint64_t seed);
