#include "our_compiler.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

std::string our_compiler(const std::string& program)
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = executable.parent_path() / program;
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    if (program == "progcomp") return PROGCOMP_PATH;
    if (program == "spacedcomp") return SPACEDCOMP_PATH;
    return BARECOMP_PATH;
}
