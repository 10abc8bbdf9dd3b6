/*
 * Serves static files from memory. The constructor walks the folder and stores the content type
 * and bytes of each regular file under its URL path. find then only looks in that map, so later
 * changes on disk are not seen.
 */
#include "web_folder.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string content_type(const std::filesystem::path& file)
{
    const std::string extension = file.extension().string();
    if (extension == ".html") return "text/html; charset=utf-8";
    if (extension == ".css") return "text/css; charset=utf-8";
    if (extension == ".js") return "text/javascript; charset=utf-8";
    if (extension == ".png") return "image/png";
    if (extension == ".svg") return "image/svg+xml";
    return "application/octet-stream";
}

std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

WebFolder::WebFolder(const std::filesystem::path& folder)
{
    if (!std::filesystem::is_directory(folder)) throw std::runtime_error("no web folder at " + folder.string());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // is_regular_file follows links, so the second test is needed to keep out a link to a
        // file, which could lead outside the folder.
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        const std::string inside = std::filesystem::relative(entry.path(), folder).generic_string();
        files_["/" + inside] = {content_type(entry.path()), read_file(entry.path())};
    }
}

const WebFolder::File* WebFolder::find(const std::string& request_path) const
{
    const auto found = files_.find(request_path == "/" ? "/index.html" : request_path);
    // The pointer is into files_, so it lasts no longer than this WebFolder.
    return found == files_.end() ? nullptr : &found->second;
}
