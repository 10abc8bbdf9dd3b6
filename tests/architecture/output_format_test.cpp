// The compilers' output format is written in its header only: no other
// source of the compilers or the tools (every room of the architecture
// table outside the tests) spells out the error report's framing, the stop
// line or the message ending that names what was wanted. The cases hold the
// bytes the tests expect, written out so that no test reads the format
// through the header it checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "architecture_table.h"

namespace {

// Texts as they stand in a C++ source.
const std::string format_room = "compilers/listing_format/";
const std::string expected_bytes_room = "tools/cases/";
const std::vector<std::string> format_texts = {R"(\aError)", "Runtime error ", R"( Expected")"};

bool is_comment(const std::string& line)
{
    const std::size_t start = line.find_first_not_of(" \t");
    return start != std::string::npos && line.compare(start, 2, "//") == 0;
}

TEST(OutputFormat, IsSpelledOutInItsHeaderOnly)
{
    const std::filesystem::path root = SOURCE_DIR;
    const Rooms rooms = rooms_from_page(root);
    std::vector<std::string> found;
    std::size_t read = 0;
    for (const std::filesystem::path& file : source_files(root)) {
        const std::string room = room_of(folder_of(file, root), rooms);
        const bool is_test = room.starts_with("tests/") || room.starts_with("fuzz/");
        if (room.empty() || room == format_room || room == expected_bytes_room || is_test) continue;
        ++read;
        std::ifstream source{file};
        int number = 0;
        for (std::string line; std::getline(source, line);) {
            ++number;
            if (is_comment(line)) continue;
            for (const std::string& text : format_texts)
                if (line.find(text) != std::string::npos)
                    found.push_back(std::filesystem::relative(file, root).string() + ":" +
                                    std::to_string(number) + ": " + line);
        }
    }
    EXPECT_GT(read, 50U) << "the table's rooms hold the sources";
    EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
}

}  // namespace
