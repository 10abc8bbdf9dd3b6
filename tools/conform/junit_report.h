#pragma once

#include <optional>
#include <string>
#include <vector>

// A JUnit XML report, as CI services read it: one test case for each case.
struct JunitCase {
    std::string name;
    double seconds = 0;
    std::optional<std::string> failure_kind;
    std::string failure_text;
};

// Throws std::runtime_error when the file cannot be written.
void write_junit(const std::string& path, const std::string& suite, const std::vector<JunitCase>& cases,
                 double seconds);
