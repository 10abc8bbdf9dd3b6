/*
 * Chooses where the compilers, page and examples are by looking at the running executable's
 * folder: paths fixed at build time for the build folder, paths joined to that folder otherwise.
 */
#include "install_layout.h"

#include <system_error>

namespace {

std::filesystem::path own_folder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty path marks a failed lookup; it never matches the build folder, so the installed
    // layout is used.
    return error ? std::filesystem::path{} : executable.parent_path();
}

bool runs_from_build_tree(const std::filesystem::path& folder)
{
    std::error_code error;
    // With an error code given, a build folder that no longer exists yields false instead of an
    // exception.
    return std::filesystem::equivalent(folder, BUILD_FOLDER, error);
}

}  // namespace

CompilerPaths compilers_in(const std::filesystem::path& folder)
{
    CompilerPaths paths;
    for (const char* name : {"progcomp", "spacedcomp", "barecomp"}) paths[name] = folder / (std::string{name} + "_trace");
    return paths;
}

PlaygroundFiles default_files()
{
    const std::filesystem::path folder = own_folder();
    if (runs_from_build_tree(folder))
        return {{{"progcomp", PROGCOMP_TRACE_PATH}, {"spacedcomp", SPACEDCOMP_TRACE_PATH}, {"barecomp", BARECOMP_TRACE_PATH}},
                WEB_FOLDER,
                EXAMPLES_FOLDER};
    return {compilers_in((folder / INSTALLED_TRACE_FOLDER).lexically_normal()), (folder / INSTALLED_WEB_FOLDER).lexically_normal(),
            (folder / INSTALLED_EXAMPLES_FOLDER).lexically_normal()};
}
