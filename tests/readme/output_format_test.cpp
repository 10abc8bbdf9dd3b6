// The compilers' output format is written in listing_format/ only: no other
// source of the compilers or the tools spells out the error report's
// framing, the stop line or the message ending that names what was wanted.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Texts as they stand in a C++ source.
const std::vector<std::string> format_texts = {R"(\aError)", "Runtime error ", R"( Expected")"};

bool is_comment(const std::string& line)
{
    const std::size_t start = line.find_first_not_of(" \t");
    return start != std::string::npos && line.compare(start, 2, "//") == 0;
}

TEST(OutputFormat, IsSpelledOutInItsHeaderOnly)
{
    const std::filesystem::path root = PROJECT_SOURCE_DIR;
    std::vector<std::string> found;
    for (const char* folder : {"core", "statements", "progcomp", "spacedcomp", "barecomp", "tools", "playground"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator{root / folder}) {
            const std::string extension = entry.path().extension();
            if (extension != ".cpp" && extension != ".h") continue;
            std::ifstream source{entry.path()};
            int number = 0;
            for (std::string line; std::getline(source, line);) {
                ++number;
                if (is_comment(line)) continue;
                for (const std::string& text : format_texts)
                    if (line.find(text) != std::string::npos)
                        found.push_back(std::filesystem::relative(entry.path(), root).string() + ":" +
                                        std::to_string(number) + ": " + line);
            }
        }
    EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
}

}  // namespace
