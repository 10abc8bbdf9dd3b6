#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bounded_run.h"

// The cases for one of our programs, in order: every row of the black-box
// tables, the depth rows one level either side of the deepest, the stream
// rows (one standard stream failing as a process may meet it), then the
// generated sources, valid and damaged, each made from the seed and its own
// number alone, so that a case reproduces by its name. A generated case is
// made when it is taken, so that a long run holds only the fixed ones.

struct ConformCase {
    std::string name;        // "table/if_else", "depth/ifs/48", "generated/17"
    std::string source;
    // A depth row's source at any depth, and the depth of this one; empty
    // and 0 for the other cases.
    std::function<std::string(int)> at_depth;
    int depth = 0;
    StreamFault stream = StreamFault::none;
};

bool is_our_program(const std::string& program);

class CaseList {
public:
    CaseList(const std::string& program, std::size_t generated, std::uint64_t seed);
    std::size_t size() const { return fixed_.size() + generated_; }
    ConformCase at(std::size_t index) const;
    std::string name_of(std::size_t index) const;
    // The index of the case with that name, or nothing.
    std::optional<std::size_t> find(const std::string& name) const;

private:
    std::string program_;
    std::size_t generated_;
    std::uint64_t seed_;
    std::vector<ConformCase> fixed_;
};

// How a stream row runs the compilers, for the reader: "standard input
// closed"; empty for none.
std::string stream_setting(StreamFault fault);

// What kind of case a name is: "table", "depth", "stream" or "generated".
std::string category_of(const std::string& case_name);
