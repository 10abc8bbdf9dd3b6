// asmrun's exit statuses as the manual page gives them, held against
// exit_status.h, which the usage is made from: the same statuses, each
// described from its meaning on; and onepass's share of them.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "exit_status.h"
#include "run_program.h"

namespace {

using Descriptions = std::map<int, std::string>;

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

void expect_described(const Descriptions& descriptions, const char* where)
{
    Descriptions expected;
    for (const auto& [status, meaning] : exit_status::meanings)
        expected.emplace(status, std::string{meaning});
    ASSERT_EQ(descriptions.size(), expected.size()) << where;
    for (const auto& [status, meaning] : expected) {
        const auto described = descriptions.find(status);
        ASSERT_NE(described, descriptions.end()) << where << " lacks status " << status;
        EXPECT_TRUE(described->second.starts_with(meaning))
            << where << ", status " << status << ": \"" << described->second << "\" does not start with \"" << meaning
            << "\"";
    }
}

TEST(ExitStatuses, TheManualPageGivesEveryStatus)
{
    expect_described(manual_entries(), "man/asmrun.1");
}

// onepass passes a run's failures on with asmrun's statuses, from the
// assembler's refusal to the failed set-up; its usage and its manual page
// name that range alike.
TEST(ExitStatuses, OnepassGivesTheRunsRangeAsAsmrunHasIt)
{
    const std::string first = std::to_string(exit_status::assembler_failure);
    const std::string last = std::to_string(exit_status::set_up_failure);
    const ProgramRun help = run_program(ONEPASS_PATH, "", {.arguments = {"--help"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find(" " + first + " to " + last + " the run's\n"), std::string::npos) << help.output;

    std::ifstream page{ONEPASS_MANUAL_PATH};
    const std::string text{std::istreambuf_iterator<char>{page}, {}};
    EXPECT_NE(text.find("\n.BR " + first + " \" to \" " + last + "\n.BR run \" and \" com\n"), std::string::npos);
}

}  // namespace
