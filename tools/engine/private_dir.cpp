#include "private_dir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

PrivateDir::PrivateDir()
{
    // Absolute, so that the path can never be taken for one of nasm's options.
    std::string name = (std::filesystem::absolute(std::filesystem::temp_directory_path()) / "asmrun-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = name;
}

PrivateDir::~PrivateDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
