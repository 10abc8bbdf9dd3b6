// The files onepass conform writes (--junit, --keep) go where its other
// commands' files go: a device is written in place and stays, a link is
// written through to its target and kept.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "files.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder removed with everything in it when the object goes. It cannot be copied, since
// two owners would each remove the same path. The process id keeps test processes running at once
// apart, but two Folders alive in one process would share a path.
class Folder {
public:
    Folder() : path_(fs::temp_directory_path() / ("conform-files-" + std::to_string(getpid()))) { fs::create_directories(path_); }
    ~Folder() { fs::remove_all(path_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs onepass conform on three cases; what follows the "--" is the compiler it is to test.
ProgramRun conform_with_junit(const fs::path& junit)
{
    return run_program(ONEPASS_PATH, "", {.arguments = {"conform", "--as", "barecomp", "--count", "3", "--junit",
                                                        junit.string(), "--", compiler_path("barecomp")}});
}

TEST(ReportFiles, AJunitReportOnAFullDeviceFailsAndLeavesTheDevice)
{
    const Folder folder;
    // Character device 1,7 is Linux's /dev/full, where each write fails for lack of space. With a
    // node of its own, the test can see whether the command replaced it without touching the
    // system's.
    const fs::path device = folder.path() / "full";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a device node here (not root)";
    // Making a node can succeed where opening it is refused, so opening is tried by itself before
    // the command is blamed.
    const int opened = open(device.c_str(), O_WRONLY | O_CLOEXEC);
    if (opened < 0) GTEST_SKIP() << "device nodes cannot be opened here (a nodev mount)";
    close(opened);

    const ProgramRun run = conform_with_junit(device);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "onepass conform: cannot write " + device.string() + ": No space left on device\n");
    struct stat status {};
    // Had the report been written to a new file and renamed over the path, a regular file would
    // stand here now.
    ASSERT_EQ(lstat(device.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST(ReportFiles, AJunitReportIsWrittenThroughALink)
{
    const Folder folder;
    write_file(folder.path() / "target.xml", "the target");
    // The link's target is relative, so it is found in the link's own folder, whatever the working
    // directory.
    fs::create_symlink("target.xml", folder.path() / "report.xml");
    const ProgramRun run = conform_with_junit(folder.path() / "report.xml");
    EXPECT_EQ(run.status, 0) << run.errors;
    // The link still holds the text it was made with, and below, the target's old content has
    // given way to the report.
    EXPECT_EQ(fs::read_symlink(folder.path() / "report.xml"), "target.xml");
    EXPECT_TRUE(file_bytes(folder.path() / "target.xml").starts_with("<?xml"));
}

}  // namespace
