/*
 * Locates a companion program by comparing the running executable's folder, read from
 * /proc/self/exe, with the build folder.
 */
#include "our_programs.h"

#include <system_error>

namespace {

std::filesystem::path own_folder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : executable.parent_path();
}

}  // namespace

std::filesystem::path our_program(const std::filesystem::path& built, const std::filesystem::path& installed,
                                  const std::filesystem::path& build_folder)
{
    std::error_code error;
    // A folder that cannot be found sets the error and compares false, which selects the installed
    // path.
    if (std::filesystem::equivalent(own_folder(), build_folder, error)) return built;
    return (own_folder() / installed).lexically_normal();
}
