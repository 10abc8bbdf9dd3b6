#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

// Files the tests hand to programs and read back.

// The result of a call that returns a descriptor or a count; throws, naming
// the call, when it failed.
int checked(int result, const char* what);

// A file with no name, read and written through the descriptor returned.
int anonymous_file();

// Writes every byte, or stops where the reader has gone: what it took is what
// it read.
void write_all(int fd, std::string_view bytes);

// The whole file from its start, leaving the offset it may share with a child
// where it was.
std::string read_back(int fd);

// The bytes of a named file; throws when it cannot be read.
std::string file_bytes(const std::filesystem::path& path);

// Replaces the named file with the bytes; throws when it cannot be written.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// A folder of the test's own under the temporary directory, made with
// mkdtemp (mode 0700) and removed with everything in it at the end of scope.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes the file in the folder and returns its path.
    std::filesystem::path file(const std::string& name, std::string_view bytes) const;
    // The names in the folder, sorted.
    std::set<std::string> names() const;

private:
    std::filesystem::path path_;
};
