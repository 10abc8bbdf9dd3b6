#include "private_dir.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

#include "signal_safe_slots.h"
#include "stop_signals.h"

namespace {

using DirName = std::array<char, PATH_MAX>;

// One for each assembly running at once; the server runs far fewer.
SignalSafeSlots<DirName, 64> live_dirs;

// Only calls that are safe in a signal handler. The directory holds only the
// files of one assembly, no subdirectory.
void remove_dir(const char* path) noexcept
{
    const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        alignas(dirent64) char entries[4096];
        for (ssize_t got; (got = getdents64(dir, entries, sizeof entries)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    unlinkat(dir, entry->d_name, 0);
                at += entry->d_reclen;
            }
        close(dir);
    }
    rmdir(path);
}

}  // namespace

PrivateDir::PrivateDir()
{
    // Absolute, so that the path can never be taken for one of nasm's options.
    std::string name = (std::filesystem::absolute(std::filesystem::temp_directory_path()) / "asmrun-XXXXXX").string();
    DirName listed{};
    if (name.size() >= listed.size()) throw std::runtime_error("the temporary directory's path is too long");
    const StopSignalsHeld held;
    if (mkdtemp(name.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    name.copy(listed.data(), name.size());
    const auto slot = live_dirs.add(listed);
    if (!slot) {
        rmdir(name.c_str());
        throw std::runtime_error("too many private directories at once");
    }
    path_ = name;
    slot_ = *slot;
}

PrivateDir::~PrivateDir()
{
    remove_dir(path_.c_str());
    live_dirs.remove(slot_);
}

void remove_private_dirs() noexcept
{
    live_dirs.for_each([](const DirName& name) { remove_dir(name.data()); });
}
