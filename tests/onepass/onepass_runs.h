#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

// onepass as its users run it, on files in a scratch folder of the test's own.

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes the file in the folder and returns its path.
    std::filesystem::path file(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

std::string onepass_path();

// onepass with the arguments, standard output and error to files.
ProgramRun run_onepass(const std::vector<std::string>& arguments);

// onepass with standard error, and standard output with it, on a
// pseudo-terminal or on a pipe, in an environment of exactly these
// variables; what it wrote and its exit status.
enum class Attached { terminal, pipe };
struct AttachedRun {
    std::string written;
    int status = -1;
};
AttachedRun run_attached(Attached to, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment);
