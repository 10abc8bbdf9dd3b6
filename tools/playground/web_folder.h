#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

// The page's files, read once at start-up from one folder. A request names
// one of them by its exact path or gets nothing: no request path is ever
// joined to a file system path, so ".." in any spelling finds no file.
class WebFolder {
public:
    struct File {
        std::string content_type;
        std::string bytes;
    };

    explicit WebFolder(const std::filesystem::path& folder);
    const File* find(const std::string& request_path) const;

private:
    std::map<std::string, File> files_;  // by "/" + path inside the folder
};
