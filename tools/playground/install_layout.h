#pragma once

#include <filesystem>

#include "compile_api.h"

// The compilers, the page's files and the examples the playground uses when
// no option names them.
struct PlaygroundFiles {
    CompilerPaths compilers;
    std::filesystem::path web_folder;
    std::filesystem::path examples_folder;
};

// The three compilers' trace variants as they lie in one folder.
CompilerPaths compilers_in(const std::filesystem::path& folder);

// Run from the build tree, the build tree's own programs and the source
// tree's files; run from anywhere else, the installed layout around the
// executable: the trace variants in its libexec folder, the files in its
// share folder.
PlaygroundFiles default_files();
