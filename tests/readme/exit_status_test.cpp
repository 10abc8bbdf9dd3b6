// asmrun's exit statuses as the README's table and the manual page give
// them, held against exit_status.h: the same statuses, each described from
// its meaning on.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "exit_status.h"

namespace {

using Descriptions = std::map<int, std::string>;

// The rows "| 7 | set-up failure ... |" of the table whose header is given.
Descriptions readme_rows(const std::string& header)
{
    std::ifstream readme{README_PATH};
    Descriptions rows;
    bool in_table = false;
    const std::regex row{R"(\| (\d+) \| (.*) \|)"};
    for (std::string line; std::getline(readme, line);) {
        if (line == header) in_table = true;
        else if (in_table && !line.starts_with("|")) break;
        else if (std::smatch match; in_table && std::regex_match(line, match, row))
            rows.emplace(std::stoi(match[1]), match[2]);
    }
    return rows;
}

// The entries ".TP", ".B 7", then the first line of the text, of the
// manual page's section EXIT STATUS.
Descriptions manual_entries()
{
    std::ifstream page{ASMRUN_MANUAL_PATH};
    Descriptions entries;
    bool in_section = false;
    const std::regex status_line{R"(\.B (\d+))"};
    std::string before;
    for (std::string line; std::getline(page, line); before = line) {
        if (line.starts_with(".SH ")) in_section = line == ".SH EXIT STATUS";
        std::smatch match;
        if (!in_section || before != ".TP" || !std::regex_match(line, match, status_line)) continue;
        std::string text;
        std::getline(page, text);
        entries.emplace(std::stoi(match[1]), text);
    }
    return entries;
}

void expect_described(const Descriptions& descriptions, int first_status, const char* where)
{
    Descriptions expected;
    for (const auto& [status, meaning] : exit_status::meanings)
        if (status >= first_status) expected.emplace(status, std::string{meaning});
    ASSERT_EQ(descriptions.size(), expected.size()) << where;
    for (const auto& [status, meaning] : expected) {
        const auto described = descriptions.find(status);
        ASSERT_NE(described, descriptions.end()) << where << " lacks status " << status;
        EXPECT_TRUE(described->second.starts_with(meaning))
            << where << ", status " << status << ": \"" << described->second << "\" does not start with \"" << meaning
            << "\"";
    }
}

TEST(ExitStatuses, TheReadmeTableGivesEveryFailure)
{
    expect_described(readme_rows("| status | failure |"), 1, "the README");
}

TEST(ExitStatuses, TheManualPageGivesEveryStatus)
{
    expect_described(manual_entries(), 0, "man/asmrun.1");
}

}  // namespace
