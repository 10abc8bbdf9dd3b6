// The include rules of docs/architecture.md, held against every
// `#include "..."` in the tree, so that the page cannot drift from the code.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path source_dir{SOURCE_DIR};

std::string read_file(const fs::path& path)
{
    std::ifstream in{path, std::ios::binary};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> backticked_folders(const std::string& cell)
{
    static const std::regex folder{"`([a-z_/]+/)`"};
    std::vector<std::string> folders;
    for (std::sregex_iterator match{cell.begin(), cell.end(), folder}, end; match != end; ++match)
        folders.push_back((*match)[1]);
    return folders;
}

// Each room of the page's table, with the rooms it may include.
std::map<std::string, std::set<std::string>> rooms_from_page()
{
    std::istringstream page{read_file(source_dir / "docs/architecture.md")};
    std::map<std::string, std::set<std::string>> rooms;
    std::string line;
    while (std::getline(page, line)) {
        if (!line.starts_with("| `")) continue;
        std::vector<std::string> cells;
        std::istringstream row{line.substr(1)};
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
        if (cells.size() < 3) continue;
        const std::vector<std::string> allowed = backticked_folders(cells[2]);
        for (const std::string& room : backticked_folders(cells[0]))
            rooms[room] = {allowed.begin(), allowed.end()};
    }
    return rooms;
}

bool is_build_or_hidden(const fs::path& folder)
{
    const std::string name = folder.filename().string();
    return name.starts_with('.') || name == "node_modules" || fs::exists(folder / "CMakeCache.txt");
}

std::vector<fs::path> source_files()
{
    std::vector<fs::path> files;
    for (auto entry = fs::recursive_directory_iterator{source_dir}; entry != fs::recursive_directory_iterator{};
         ++entry) {
        if (entry->is_directory() && is_build_or_hidden(entry->path())) {
            entry.disable_recursion_pending();
            continue;
        }
        const fs::path extension = entry->path().extension();
        if (entry->is_regular_file() && (extension == ".cpp" || extension == ".h")) files.push_back(entry->path());
    }
    return files;
}

std::string folder_of(const fs::path& file)
{
    return fs::relative(file, source_dir).parent_path().generic_string() + "/";
}

// The room a folder belongs to: the longest room that holds it.
std::string room_of(const std::string& folder, const std::map<std::string, std::set<std::string>>& rooms)
{
    std::string best;
    for (const auto& [room, allowed] : rooms)
        if (folder.starts_with(room) && room.size() > best.size()) best = room;
    return best;
}

std::vector<std::string> quoted_includes(const fs::path& file)
{
    static const std::regex include{R"re(^\s*#\s*include\s*"([^"]+)")re"};
    std::istringstream text{read_file(file)};
    std::vector<std::string> headers;
    for (std::string line; std::getline(text, line);) {
        std::smatch match;
        if (std::regex_search(line, match, include)) headers.push_back(match[1]);
    }
    return headers;
}

class IncludeRules : public ::testing::Test {
protected:
    const std::map<std::string, std::set<std::string>> rooms = rooms_from_page();
    const std::vector<fs::path> files = source_files();
};

TEST_F(IncludeRules, ThePageNamesTheRoomsOfTheCompilers)
{
    for (const char* room : {"platform/", "core/", "statements/", "progcomp/", "spacedcomp/", "barecomp/"})
        EXPECT_TRUE(rooms.contains(room)) << room;
}

TEST_F(IncludeRules, EveryFolderWithCodeHasItsRow)
{
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files)
        EXPECT_FALSE(room_of(folder_of(file), rooms).empty()) << folder_of(file) << " has no row in the table";
}

TEST_F(IncludeRules, EveryIncludeIsOfItsOwnRoomOrOneItMayInclude)
{
    std::map<std::string, std::vector<std::string>> owners;  // header name -> rooms holding one
    for (const fs::path& file : files)
        if (file.extension() == ".h") owners[file.filename().string()].push_back(room_of(folder_of(file), rooms));
    for (const fs::path& file : files) {
        const std::string room = room_of(folder_of(file), rooms);
        if (room.empty()) continue;
        const std::set<std::string>& allowed = rooms.at(room);
        for (const std::string& header : quoted_includes(file)) {
            const auto owner = owners.find(fs::path{header}.filename().string());
            ASSERT_NE(owner, owners.end()) << file << " includes " << header << ", which is in no room";
            const bool permitted = std::ranges::any_of(owner->second, [&](const std::string& holder) {
                return holder == room || allowed.contains(holder);
            });
            EXPECT_TRUE(permitted) << fs::relative(file, source_dir).generic_string() << " includes " << header
                                   << " of " << owner->second.front() << ", which " << room << " may not include";
        }
    }
}

}  // namespace
