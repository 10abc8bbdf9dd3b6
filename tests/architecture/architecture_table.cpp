/*
 * Reads the room table out of the architecture page and finds the tree's C++ files, so that a test
 * can match a file to its room. A file's path goes through folder_of() and then room_of(), which
 * looks the folder up in what rooms_from_page() returned. Folders carry a closing slash
 * throughout, and the matching relies on it.
 */
#include "architecture_table.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error, so a missing page leads to an
// empty table.
std::string read_file(const fs::path& path)
{
    std::ifstream in{path, std::ios::binary};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

std::set<std::string> backticked_folders(const std::string& cell)
{
    static const std::regex folder{"`([a-z_/]+/)`"};
    std::set<std::string> folders;
    for (std::sregex_iterator match{cell.begin(), cell.end(), folder}, end; match != end; ++match)
        folders.insert((*match)[1]);
    return folders;
}

// The libraries a description names in parentheses: "(httplib, nlohmann-json)".
std::set<std::string> named_libraries(const std::string& cell)
{
    static const std::regex known{R"(\b(httplib|nlohmann-json|unicorn)\b)"};
    std::set<std::string> libraries;
    for (std::sregex_iterator match{cell.begin(), cell.end(), known}, end; match != end; ++match)
        libraries.insert((*match)[1]);
    return libraries;
}

bool is_build_or_hidden(const fs::path& folder)
{
    const std::string name = folder.filename().string();
    return name.starts_with('.') || name == "node_modules" || fs::exists(folder / "CMakeCache.txt");
}

}  // namespace

Rooms rooms_from_page(const fs::path& source_dir)
{
    std::istringstream page{read_file(source_dir / "docs/architecture.md")};
    Rooms rooms;
    for (std::string line; std::getline(page, line);) {
        if (!line.starts_with("| `")) continue;
        std::vector<std::string> cells;
        // Dropping the leading bar makes cells[0] the first column: "| `a/` | text | `b/` |"
        // splits into the folder, its description and the rooms it may include.
        std::istringstream row{line.substr(1)};
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
        if (cells.size() < 3) continue;
        // A row that names several folders gives each of them the same rules.
        for (const std::string& folder : backticked_folders(cells[0]))
            rooms[folder] = Room{named_libraries(cells[1]), backticked_folders(cells[2])};
    }
    return rooms;
}

std::string room_of(const std::string& folder, const Rooms& rooms)
{
    std::string best;
    // The closing slash keeps "tools/" from matching "toolset/", and the length test lets
    // "tools/onepass/" win over "tools/".
    for (const auto& [room, rules] : rooms)
        if (folder.starts_with(room) && room.size() > best.size()) best = room;
    return best;
}

std::vector<fs::path> source_files(const fs::path& source_dir)
{
    std::vector<fs::path> files;
    for (auto entry = fs::recursive_directory_iterator{source_dir}; entry != fs::recursive_directory_iterator{};
         ++entry) {
        if (entry->is_directory() && is_build_or_hidden(entry->path())) {
            // Must be called before the iterator advances, as the next step would otherwise enter
            // the folder.
            entry.disable_recursion_pending();
            continue;
        }
        const fs::path extension = entry->path().extension();
        if (entry->is_regular_file() && (extension == ".cpp" || extension == ".h")) files.push_back(entry->path());
    }
    return files;
}

std::string folder_of(const fs::path& file, const fs::path& source_dir)
{
    return fs::relative(file, source_dir).parent_path().generic_string() + "/";
}
