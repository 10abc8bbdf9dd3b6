/*
 * Wraps the file calls the tests need, by descriptor and by name. Nameless files are filled with
 * write_all, which moves the offset, and read with read_back, which does not use it. ScratchFolder
 * writes through write_file and deletes its folder when it is destroyed.
 */
#include "files.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

int checked(int result, const char* what)
{
    if (result < 0) throw std::runtime_error(std::string{what} + " failed");
    return result;
}

int anonymous_file()
{
    char name[] = "/tmp/test_file_XXXXXX";
    const int fd = checked(mkstemp(name), "mkstemp");
    // The open descriptor keeps the file alive, and its space is freed with the last one, even if
    // the test dies.
    unlink(name);
    return fd;
}

void write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string read_back(int fd)
{
    std::string bytes;
    char block[1 << 16];
    // The bytes gathered so far are the next offset: 70000 bytes arrive as 65536 and then 4464,
    // and the following 0 ends the loop.
    for (ssize_t n; (n = pread(fd, block, sizeof block, static_cast<off_t>(bytes.size()))) > 0;)
        bytes.append(block, static_cast<std::size_t>(n));
    return bytes;
}

std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream file{path, std::ios::binary};
    if (!file.is_open()) throw std::runtime_error("cannot open " + path.string());
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file{path, std::ios::binary | std::ios::trunc};
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails this late still shows in the check below.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

ScratchFolder::ScratchFolder()
{
    std::string made = (std::filesystem::temp_directory_path() / "onepass-compilers-test-XXXXXX").string();
    if (mkdtemp(made.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

ScratchFolder::~ScratchFolder()
{
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::file(const std::string& name, std::string_view bytes) const
{
    write_file(path_ / name, bytes);
    return path_ / name;
}

std::set<std::string> ScratchFolder::names() const
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator{path_}) names.insert(entry.path().filename());
    return names;
}
