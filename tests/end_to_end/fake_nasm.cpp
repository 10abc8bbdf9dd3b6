/*
 * Puts a shell script in the place of nasm for the length of a test and watches the processes it
 * starts. FakeNasm builds a scratch folder, writes the script as bin/nasm and points PATH, TMPDIR
 * and FAKE_NASM_STARTED into it. A script that writes two process numbers to the started file is
 * picked up by wait_for_start, and has_ended then tells whether such a process is gone.
 */
#include "fake_nasm.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "files.h"

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_{name}
{
    // Copied before setenv, which may invalidate the pointer from getenv. A variable that was
    // unset leaves old_ empty, so the destructor removes it again.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
}

FakeNasm::FakeNasm(std::string_view commands) : temporary_(root_.path() / "tmp")
{
    std::filesystem::create_directory(temporary_);
    std::filesystem::create_directory(root_.path() / "bin");
    // The script sets a PATH of its own because the inherited one names only the scratch bin
    // folder, where sleep and mv would not be found.
    const std::filesystem::path script = root_.file("bin/nasm", "#!/bin/sh\nPATH=/usr/bin:/bin\n" + std::string{commands});
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    path_.emplace("PATH", (root_.path() / "bin").string());
    tmpdir_.emplace("TMPDIR", temporary_.string());
    started_file_.emplace("FAKE_NASM_STARTED", (root_.path() / "started").string());
}

std::optional<FakeNasm::Started> FakeNasm::wait_for_start(std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        Started started{};
        // A file that is absent or holds fewer than two numbers fails the read and leads to
        // another try.
        if (std::ifstream file{root_.path() / "started"}; file >> started.nasm >> started.child) return started;
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    return std::nullopt;
}

bool has_ended(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{1};
    for (;;) {
        // Opened anew in each round, as the state changes. A reaped process has no such file, so
        // the failed read counts as ended, just as a zombie in state Z does.
        std::ifstream stat{"/proc/" + std::to_string(pid) + "/stat"};
        std::string number, name, state;
        // The name stands in parentheses and holds no blank here.
        if (!(stat >> number >> name >> state) || state == "Z") return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
}
