#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "byte_difference.h"
#include "run_program.h"

// A row of a black-box table: the programs it applies to, the exact input
// bytes, the exact output bytes and the exit status.

enum Programs : unsigned { spaced = 1, bare = 2, prog = 4, assigners = spaced | bare };

struct Case {
    std::string name;
    unsigned programs;
    std::string input;
    std::string output;
    int status = 0;
};

struct ProgramCase {
    std::string program;
    Case row;
};

inline void PrintTo(const ProgramCase& c, std::ostream* os)
{
    *os << c.program << "/" << c.row.name;
}

// One test per (program, row) pair that the row applies to.
std::vector<ProgramCase> expand(const std::vector<Case>& table);
std::string test_name(const testing::TestParamInfo<ProgramCase>& info);

void expect_run(const ProgramCase& c, const RunSetup& setup = {});
