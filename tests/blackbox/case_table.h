/*
 * Joins the case tables, the program runner and gtest, so a suite over ProgramCase needs this one
 * header.
 */
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "byte_difference.h"
#include "cases.h"
#include "run_program.h"

inline void PrintTo(const ProgramCase& c, std::ostream* os)
{
    *os << c.program << "/" << c.name;
}

std::string test_name(const testing::TestParamInfo<ProgramCase>& info);

void expect_run(const ProgramCase& c, const RunSetup& setup = {});
