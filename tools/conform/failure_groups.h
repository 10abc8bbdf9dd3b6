#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "failure_report.h"

// The failing cases by cause, gathered while the cases run, from any
// thread. Each group keeps one example with its runs, a named table row
// where one fails for that cause and else the smallest source, and the
// indices of all its cases.
struct FailureGroup {
    std::size_t example_index = 0;
    CaseFailure example;
    std::vector<std::size_t> members;   // every case's index, the example's too; in order once taken
};

class FailureGroups {
public:
    void add(std::size_t index, CaseFailure failure, bool named_row);
    // The groups in the order of their first case, so that those of the
    // table rows come first.
    std::vector<FailureGroup> taken();

private:
    struct Gathered {
        FailureGroup group;
        bool named_example = false;
    };
    std::mutex guard_;
    std::map<std::string, Gathered> by_cause_;
};
