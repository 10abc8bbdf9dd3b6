#pragma once

#include <filesystem>

// Where one of our programs lies for the running one: in the build tree
// (the running program runs from `build_folder`, where it was built) at
// `built`, the build's own; installed, at `installed` from the running
// program's own folder.
std::filesystem::path our_program(const std::filesystem::path& built, const std::filesystem::path& installed,
                                  const std::filesystem::path& build_folder);
