// The README's two tables of the language, run as a user runs them: each
// statement compiled by progcomp and its listing run by asmrun.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

// The code spans of each row of the README table whose header is given.
std::vector<std::vector<std::string>> table_rows(const std::string& header)
{
    std::ifstream readme{README_PATH};
    std::vector<std::vector<std::string>> rows;
    bool in_table = false;
    for (std::string line; std::getline(readme, line);) {
        // The whole line must equal the header, so a change of spacing in the README leaves the
        // result empty, which both tests report as a missing table.
        if (line == header) {
            in_table = true;
            continue;
        }
        if (!in_table || line.starts_with("|---")) continue;
        // The first line without a leading bar ends the table, so rows of a later table are not
        // mixed in.
        if (!line.starts_with("|")) break;
        std::vector<std::string> spans;
        const std::regex code_span{"`([^`]*)`"};
        // Capture 1 is the text between the backticks, and text outside them is dropped. A row
        // without code spans still adds an empty vector, which the callers' size check of 2
        // rejects.
        for (std::sregex_iterator span{line.begin(), line.end(), code_span}, end; span != end; ++span)
            spans.push_back((*span)[1]);
        rows.push_back(spans);
    }
    return rows;
}

// The variables asmrun prints after the block ran with these inputs.
std::string run_block(const std::string& statements, const std::vector<std::string>& inputs)
{
    // The statements must bring their own closing semicolon, as the callers add it. The compiler's
    // standard output is the listing that asmrun then gets as its standard input.
    const ProgramRun compiled = run_program(compiler_path("progcomp"), "BEGIN " + statements + " END.\n");
    // ASSERT_EQ needs a function returning void, so a failed compile is recorded here and the run
    // goes on with whatever listing there is.
    EXPECT_EQ(compiled.status, 0);
    const ProgramRun ran = run_program(ASMRUN_PATH, compiled.output, {.arguments = inputs});
    EXPECT_EQ(ran.status, 0) << statements << ": " << ran.errors;
    return ran.output;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty: it would match at every position and the loop
// would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

using Relation = std::function<bool(unsigned, unsigned)>;

// What each idiom means, as the README's first column says it.
const std::map<std::string, Relation> relations{
    {"a <> b", [](unsigned a, unsigned b) { return a != b; }},
    {"a = b", [](unsigned a, unsigned b) { return a == b; }},
    {"a >= b", [](unsigned a, unsigned b) { return a >= b; }},
    {"a > b", [](unsigned a, unsigned b) { return a > b; }},
    {"a <= b", [](unsigned a, unsigned b) { return a <= b; }},
    {"a < b", [](unsigned a, unsigned b) { return a < b; }},
};

// Values for which every idiom holds: none is 0 or 65535.
const unsigned samples[] = {1, 2, 7, 65534};

// Turns the placeholder s of each idiom into a real statement and compares the variables left
// behind. The two loop idioms have cases of their own; the others run on all 16 pairs of samples
// and are judged by the relation of the same name.
TEST(ReadmeIdioms, EachConditionMeansWhatItSays)
{
    const auto rows = table_rows("| to say | write |");
    ASSERT_FALSE(rows.empty()) << "no idiom table in " << README_PATH;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u);
        const std::string& meaning = row[0];
        const std::string code = replace_all(row[1], " s", " r := 1");
        if (meaning == "WHILE n <> 0 DO s") {
            // The body counts n down and c up, so c ends as the number of passes: N=5 must leave
            // C=5 and N=0. Starting at 0 shows that the body is skipped when the condition fails
            // at once.
            for (const char* n : {"0", "1", "5"})
                EXPECT_EQ(run_block("c := 0; " + replace_all(row[1], " s", " BEGIN n := n - 1; c := c + 1; END") + ";",
                                    {std::string{"N="} + n}),
                          std::string{"C="} + n + " " + n + "\nN=0 0\n");
            continue;
        }
        if (meaning == "REPEAT s UNTIL i > n") {
            // The test comes after the body, so i climbs from 0 and stops at the first value above
            // 4, which is 5.
            EXPECT_EQ(run_block("i := 0; " + replace_all(row[1], "s;", "i := i + 1;") + ";", {"N=4"}),
                      "I=5 5\nN=4 4\n");
            continue;
        }
        const auto relation = relations.find(meaning);
        // A new idiom in the README fails here until relations has an entry with exactly the same
        // text.
        ASSERT_NE(relation, relations.end()) << "an idiom the test does not know: " << meaning;
        for (const unsigned a : samples)
            for (const unsigned b : samples) {
                const std::string expected = relation->second(a, b) ? "R=1 1" : "R=0 0";
                // r is cleared first, so R=0 shows a condition that did not hold. Each variable is
                // expected twice, unsigned and as a signed 16-bit number: 65534 prints as "65534
                // -2".
                EXPECT_EQ(run_block("r := 0; " + code + ";", {"A=" + std::to_string(a), "B=" + std::to_string(b)}),
                          "A=" + std::to_string(a) + " " + std::to_string(static_cast<short>(a)) + "\nB=" +
                              std::to_string(b) + " " + std::to_string(static_cast<short>(b)) + "\n" + expected + "\n")
                    << code << " with A=" << a << " B=" << b;
            }
    }
}

// These statements get no inputs, and the second column must be the entire output, a single line.
TEST(ReadmeIdioms, EachStatementLeavesWhatTheReadmeShows)
{
    const auto rows = table_rows("| statement | asmrun prints |");
    ASSERT_FALSE(rows.empty()) << "no statement table in " << README_PATH;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u);
        EXPECT_EQ(run_block(row[0] + ";", {}), row[1] + "\n") << row[0];
    }
}

}  // namespace
