#pragma once

#include <filesystem>

// A directory of our own under the system's temporary directory, made with
// mkdtemp (mode 0700) and removed with everything in it at the end of scope.
class PrivateDir {
public:
    PrivateDir();
    ~PrivateDir();
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
