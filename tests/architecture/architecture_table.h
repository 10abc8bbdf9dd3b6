#pragma once

// The table of rooms in docs/architecture.md, read as the guard tests need
// it: each room's folder, the third-party libraries its description names,
// and the rooms whose headers it may include.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

struct Room {
    std::set<std::string> libraries;
    std::set<std::string> may_include;
};

using Rooms = std::map<std::string, Room>;

Rooms rooms_from_page(const std::filesystem::path& source_dir);

// The longest room that holds a folder ("tools/onepass/"), or "" for none.
std::string room_of(const std::string& folder, const Rooms& rooms);

// The C++ sources and headers of the tree, build and hidden folders left out.
std::vector<std::filesystem::path> source_files(const std::filesystem::path& source_dir);

// A file's folder relative to the tree, with a closing slash.
std::string folder_of(const std::filesystem::path& file, const std::filesystem::path& source_dir);

std::string read_file(const std::filesystem::path& path);
