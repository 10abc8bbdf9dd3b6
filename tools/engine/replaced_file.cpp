#include "replaced_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "signal_safe_slots.h"
#include "stop_signals.h"
#include "whole_write.h"

namespace {

using FileName = std::array<char, PATH_MAX>;

SignalSafeSlots<FileName, 16> unfinished_files;

std::string reason() { return std::strerror(errno); }

// A new file in the target's folder, listed from its making until it is
// renamed or removed, so that a stop signal removes it too.
class NewFile {
public:
    explicit NewFile(const std::filesystem::path& target)
    {
        std::random_device random;
        for (int tries = 0; tries < 100 && descriptor_ < 0; ++tries) {
            const std::uint64_t number = (std::uint64_t{random()} << 32) ^ random();
            char suffix[17];
            std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(number));
            name_ = (target.parent_path() / (".partial-" + std::string{suffix})).string();
            FileName listed{};
            if (name_.size() >= listed.size()) {
                errno = ENAMETOOLONG;
                return;
            }
            name_.copy(listed.data(), name_.size());
            const StopSignalsHeld held;
            descriptor_ = open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor_ < 0 && errno != EEXIST) return;
            if (descriptor_ >= 0) slot_ = unfinished_files.add(listed);
        }
        if (descriptor_ >= 0 && !slot_) {
            unlink(name_.c_str());
            close(descriptor_);
            descriptor_ = -1;
            errno = EMFILE;
        }
    }
    ~NewFile()
    {
        if (descriptor_ >= 0) close(descriptor_);
        if (slot_) {
            unlink(name_.c_str());
            unfinished_files.remove(*slot_);
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool made() const { return descriptor_ >= 0 && slot_.has_value(); }

    // False, with errno set, when the bytes are not all on the disk.
    bool write_whole(std::string_view bytes)
    {
        const bool written = write_fully(descriptor_, bytes) && fsync(descriptor_) == 0;
        const int error = errno;
        const bool closed = close(descriptor_) == 0;
        descriptor_ = -1;
        if (!written) errno = error;
        return written && closed;
    }

    bool rename_to(const std::string& target)
    {
        if (rename(name_.c_str(), target.c_str()) != 0) return false;
        unfinished_files.remove(*slot_);
        slot_.reset();
        return true;
    }

private:
    std::string name_;
    int descriptor_ = -1;
    std::optional<std::size_t> slot_;
};

std::optional<std::string> write_in_place(const std::string& path, std::string_view bytes)
{
    const int file = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (file < 0) return "cannot open " + path + ": " + reason();
    const bool written = write_fully(file, bytes);
    const int error = errno;
    if (close(file) != 0 && written) return "cannot write " + path + ": " + reason();
    if (!written) return "cannot write " + path + ": " + std::strerror(error);
    return std::nullopt;
}

// As many links as the kernel follows in one path.
constexpr int most_links = 40;

// The path of the file that the path names once each symbolic link on the
// way is followed, whether that file exists yet or not; nothing, with errno
// set, when the links cannot be followed.
std::optional<std::filesystem::path> followed_path(const std::filesystem::path& path)
{
    std::filesystem::path at = path;
    for (int links = 0; links <= most_links; ++links) {
        struct stat status {};
        if (lstat(at.c_str(), &status) != 0) return errno == ENOENT ? std::optional{at} : std::nullopt;
        if (!S_ISLNK(status.st_mode)) return at;
        std::array<char, PATH_MAX> text{};
        const ssize_t length = readlink(at.c_str(), text.data(), text.size() - 1);
        if (length < 0) return std::nullopt;
        const std::filesystem::path next{std::string{text.data(), static_cast<std::size_t>(length)}};
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    errno = ELOOP;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> replace_file(const std::string& path, std::string_view bytes)
{
    // A device, a FIFO, a terminal, a file whose last name is gone (such as
    // /dev/stdout on a deleted file), whether named through links or not:
    // there is no file to keep.
    struct stat reached {};
    if (stat(path.c_str(), &reached) == 0 && (!S_ISREG(reached.st_mode) || reached.st_nlink == 0))
        return write_in_place(path, bytes);
    const std::optional<std::filesystem::path> target = followed_path(path);
    if (!target) return "cannot open " + path + ": " + reason();
    if (!target->has_filename()) return "cannot open " + path + ": " + std::strerror(path.empty() ? ENOENT : EISDIR);

    NewFile file{*target};
    if (!file.made()) return "cannot open " + path + ": " + reason();
    if (!file.write_whole(bytes)) return "cannot write " + path + ": " + reason();
    if (!file.rename_to(target->string())) return "cannot replace " + path + ": " + reason();
    return std::nullopt;
}

void remove_unfinished_files() noexcept
{
    unfinished_files.for_each([](const FileName& name) { unlink(name.data()); });
}
