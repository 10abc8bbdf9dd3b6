// The include rules of docs/architecture.md, held against every include in
// the tree, so that the page cannot drift from the code: a quoted include
// must name a header of the file's own room or of a room it may include,
// and an angled one the standard library, POSIX, or a library its row names.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "architecture_table.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_dir{SOURCE_DIR};

struct Include {
    std::string header;
    bool quoted;
};

std::vector<Include> includes_of(const fs::path& file)
{
    static const std::regex include{R"re(^\s*#\s*include\s*([<"])([^">]+)[">])re"};
    std::istringstream text{read_file(file)};
    std::vector<Include> found;
    for (std::string line; std::getline(text, line);) {
        std::smatch match;
        if (std::regex_search(line, match, include)) found.push_back({match[2], match[1] == "\""});
    }
    return found;
}

// The library an angled include belongs to: "" for the standard library and
// POSIX, "?" for one the page does not know.
std::string library_of(const std::string& header)
{
    const std::string first = header.substr(0, header.find('/'));
    if (first == "nlohmann") return "nlohmann-json";
    if (first == "unicorn") return "unicorn";
    if (header == "httplib.h") return "httplib";
    if (first == "gtest" || first == "gmock") return "GoogleTest";
    const bool system_folder = first == "sys" || first == "netinet" || first == "arpa" || first == "linux";
    return header.find('/') == std::string::npos || system_folder ? "" : "?";
}

class IncludeRules : public ::testing::Test {
protected:
    const Rooms rooms = rooms_from_page(source_dir);
    const std::vector<fs::path> files = source_files(source_dir);

    std::string room_of_file(const fs::path& file) const { return room_of(folder_of(file, source_dir), rooms); }

    // The rooms holding the header a quoted include names: the including
    // file's own folder first, as the compiler looks, then the whole tree.
    std::set<std::string> owners(const fs::path& file, const std::string& header) const
    {
        if (fs::exists(file.parent_path() / header)) return {room_of_file(file)};
        std::set<std::string> holders;
        for (const fs::path& candidate : files)
            if (candidate.extension() == ".h" && candidate.generic_string().ends_with("/" + header))
                holders.insert(room_of_file(candidate));
        return holders;
    }
};

TEST_F(IncludeRules, ThePageNamesTheRoomsOfTheCompilers)
{
    for (const char* room : {"compilers/listing_format/", "compilers/platform/", "compilers/core/",
                             "compilers/statements/", "compilers/progcomp/", "compilers/spacedcomp/",
                             "compilers/barecomp/"})
        EXPECT_TRUE(rooms.contains(room)) << room;
}

TEST_F(IncludeRules, EveryFolderWithCodeHasItsRow)
{
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files)
        EXPECT_FALSE(room_of_file(file).empty()) << folder_of(file, source_dir) << " has no row in the table";
}

TEST_F(IncludeRules, EveryQuotedIncludeIsOfItsOwnRoomOrOneItMayInclude)
{
    for (const fs::path& file : files) {
        const std::string room = room_of_file(file);
        if (room.empty()) continue;
        const std::string name = fs::relative(file, source_dir).generic_string();
        for (const Include& include : includes_of(file)) {
            if (!include.quoted) continue;
            const std::set<std::string> holders = owners(file, include.header);
            ASSERT_FALSE(holders.empty()) << name << " includes " << include.header << ", which is in no room";
            ASSERT_EQ(holders.size(), 1U) << name << " includes " << include.header << ", which "
                                          << holders.size() << " rooms hold: " << testing::PrintToString(holders);
            const std::string& owner = *holders.begin();
            EXPECT_TRUE(owner == room || rooms.at(room).may_include.contains(owner))
                << name << " includes " << include.header << " of " << owner << ", which " << room
                << " may not include";
        }
    }
}

TEST_F(IncludeRules, EveryAngledIncludeIsOfALibraryItsRowNames)
{
    for (const fs::path& file : files) {
        const std::string room = room_of_file(file);
        if (room.empty()) continue;
        const std::string name = fs::relative(file, source_dir).generic_string();
        const bool is_test = room.starts_with("tests/") || room.starts_with("fuzz/");
        for (const Include& include : includes_of(file)) {
            if (include.quoted) continue;
            const std::string library = library_of(include.header);
            if (library.empty() || (library == "GoogleTest" && is_test)) continue;
            EXPECT_TRUE(rooms.at(room).libraries.contains(library))
                << name << " includes <" << include.header << "> of " << (library == "?" ? "a library the page does not know" : library)
                << ", which the row of " << room << " does not name";
        }
    }
}

}  // namespace
