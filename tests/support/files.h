#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Files the tests hand to programs and read back.

// The result of a call that returns a descriptor or a count; throws, naming
// the call, when it failed.
int checked(int result, const char* what);

// A file with no name, read and written through the descriptor returned.
int anonymous_file();

// Writes every byte, or stops where the reader has gone: what it took is what
// it read.
void write_all(int fd, std::string_view bytes);

// The whole file from its start, leaving the offset it may share with a child
// where it was.
std::string read_back(int fd);

// The bytes of a named file; throws when it cannot be read.
std::string file_bytes(const std::filesystem::path& path);

// Replaces the named file with the bytes; throws when it cannot be written.
void write_file(const std::filesystem::path& path, std::string_view bytes);
