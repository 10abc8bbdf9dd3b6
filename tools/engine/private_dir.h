#pragma once

#include <cstddef>
#include <filesystem>

// A directory of our own under the system's temporary directory, made with
// mkdtemp (mode 0700) and removed with everything in it at the end of scope,
// or by remove_private_dirs when a stop signal comes first.
class PrivateDir {
public:
    PrivateDir();
    ~PrivateDir();
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::size_t slot_ = 0;
};

// Removes every private directory that exists now. Safe in a signal handler.
void remove_private_dirs() noexcept;
