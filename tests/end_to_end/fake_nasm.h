#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "files.h"

// Sets an environment variable for the programs this test starts.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A stand-in for nasm, first on PATH, and a temporary directory of the
// test's own as TMPDIR, both removed at the end of scope.
class FakeNasm {
public:
    // The shell commands the stand-in runs.
    explicit FakeNasm(std::string_view commands);
    FakeNasm(const FakeNasm&) = delete;
    FakeNasm& operator=(const FakeNasm&) = delete;

    const std::filesystem::path& temporary() const { return temporary_; }

    // The stand-in that sleeps reports its own number and its child's.
    struct Started {
        pid_t nasm;
        pid_t child;
    };
    std::optional<Started> wait_for_start(std::chrono::milliseconds limit) const;

private:
    ScratchFolder root_;
    std::filesystem::path temporary_;
    std::optional<ScopedEnvironment> path_, tmpdir_, started_file_;
};

// Starts a child of its own in its group, reports both, and waits.
inline constexpr std::string_view sleeping_nasm =
    "sleep 60 &\necho \"$$ $!\" > \"$FAKE_NASM_STARTED.part\"\nmv \"$FAKE_NASM_STARTED.part\" \"$FAKE_NASM_STARTED\"\nwait\n";
inline constexpr std::string_view self_killing_nasm = "kill -KILL $$\n";

// True once the process has ended, reaped or not, within a second: a killed
// process that is not ours to wait for dies a moment later.
bool has_ended(pid_t pid);
