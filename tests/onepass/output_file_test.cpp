// What onepass does to the path it writes: a regular file is replaced whole
// or left as it was, a device or a FIFO is written in place and stays, a
// symbolic link is written through to what it leads to and kept.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include "files.h"
#include "onepass_runs.h"

namespace {

namespace fs = std::filesystem;

// An assignment of two hundred terms: a listing of some 8 KB, past the file size limit below.
std::string long_source()
{
    std::string source = "x:=1";
    for (int k = 0; k < 200; ++k) source += "+1";
    return source + "\n";
}

// onepass under a file size limit of 1024 bytes.
ProgramRun build_with_size_limit(const std::vector<std::string>& arguments)
{
    std::vector<std::string> shell = {"-c", "ulimit -f 2 && exec \"$0\" \"$@\"", onepass_path()};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return run_program("/bin/sh", "", {.arguments = shell});
}

// A character device of the machine's "disk full" kind (1, 7) in the folder,
// or nothing where this process may not make one.
bool make_full_device(const fs::path& path)
{
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) return false;
    const int opened = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (opened >= 0) close(opened);
    return opened >= 0;
}

bool is_character_device(const fs::path& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

TEST(BuildOutput, KeepsTheOldFileAndTheLinksTargetWhenTheWriteFails)
{
    const ScratchFolder folder;
    const fs::path source = folder.file("long.txt", long_source());
    const std::string old_bytes = "the earlier listing\r\n";
    folder.file("old.asm", old_bytes);
    folder.file("target.asm", old_bytes);
    fs::create_symlink("target.asm", folder.path() / "link.asm");

    for (const char* name : {"old.asm", "link.asm", "new.asm"}) {
        const fs::path output = folder.path() / name;
        const ProgramRun run = build_with_size_limit({"build", "-c", "barecomp", source, "-o", output});
        EXPECT_EQ(run.status, 9) << name;
        EXPECT_EQ(run.errors, "onepass: cannot write " + output.string() + ": File too large\n") << name;
    }
    EXPECT_EQ(file_bytes(folder.path() / "old.asm"), old_bytes);
    EXPECT_EQ(file_bytes(folder.path() / "target.asm"), old_bytes);
    EXPECT_EQ(fs::read_symlink(folder.path() / "link.asm"), "target.asm");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"link.asm", "long.txt", "old.asm", "target.asm"}));
}

// Through a chain of links, and through a link whose target is not there yet.
TEST(BuildOutput, WritesThroughALinkAndKeepsIt)
{
    const ScratchFolder folder;
    const fs::path source = folder.file("good.txt", "x:=1\n");
    fs::create_directory(folder.path() / "listings");
    folder.file("listings/target.asm", "the target");
    fs::create_symlink("listings/target.asm", folder.path() / "first.asm");
    fs::create_symlink("first.asm", folder.path() / "link.asm");
    fs::create_symlink("listings/missing.asm", folder.path() / "dangling.asm");
    for (const char* name : {"link.asm", "dangling.asm"}) {
        const ProgramRun run = run_onepass({"build", "-c", "barecomp", source, "-o", folder.path() / name});
        EXPECT_EQ(run.status, 0) << name << run.errors;
    }
    const std::string listing = "\tMOV   AX,1\r\n\tMOV   [X],AX\r\n";
    EXPECT_EQ(fs::read_symlink(folder.path() / "link.asm"), "first.asm");
    EXPECT_EQ(fs::read_symlink(folder.path() / "first.asm"), "listings/target.asm");
    EXPECT_EQ(file_bytes(folder.path() / "listings/target.asm"), listing);
    EXPECT_EQ(fs::read_symlink(folder.path() / "dangling.asm"), "listings/missing.asm");
    EXPECT_EQ(file_bytes(folder.path() / "listings/missing.asm"), listing);
}

// Named or through a link, as /dev/stdout is one.
TEST(BuildOutput, WritesAFullDeviceInPlaceAndNeverRemovesIt)
{
    const ScratchFolder folder;
    const fs::path device = folder.path() / "full";
    if (!make_full_device(device)) GTEST_SKIP() << "cannot make a device node here (not root, or a nodev mount)";
    fs::create_symlink("full", folder.path() / "link");
    const fs::path source = folder.file("good.txt", "x:=1\n");
    for (const char* command : {"build", "com"})
        for (const fs::path& output : {device, folder.path() / "link"}) {
            const ProgramRun run = run_onepass({command, "-c", "barecomp", source, "-o", output});
            EXPECT_EQ(run.status, 9) << command;
            EXPECT_EQ(run.errors, "onepass: cannot write " + output.string() + ": No space left on device\n") << command;
            EXPECT_TRUE(is_character_device(device)) << command;
            EXPECT_EQ(fs::read_symlink(folder.path() / "link"), "full");
        }
}

TEST(BuildOutput, WritesAFifoInPlace)
{
    const ScratchFolder folder;
    const fs::path fifo = folder.path() / "listing.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path source = folder.file("good.txt", "x:=1\n");
    std::string read_back_bytes;
    std::thread reader([&] {
        const int end = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (end < 0) return;
        char block[4096];
        for (ssize_t got; (got = read(end, block, sizeof block)) > 0;) read_back_bytes.append(block, static_cast<std::size_t>(got));
        close(end);
    });
    const ProgramRun run = run_onepass({"build", "-c", "barecomp", source, "-o", fifo});
    reader.join();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(read_back_bytes, "\tMOV   AX,1\r\n\tMOV   [X],AX\r\n");
    struct stat status {};
    ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

}  // namespace
