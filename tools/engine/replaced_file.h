#pragma once

#include <optional>
#include <string>
#include <string_view>

// Makes the file at path hold the bytes, whole, or leaves it as it was.
// The bytes go to a new file beside it (O_EXCL, the mode a new file gets),
// which is flushed to the disk and only then renamed over it. A symbolic
// link is written through: the file it leads to is replaced so, made if it
// is missing, and the link kept. A path that leads to no regular file (a
// device such as /dev/null, a FIFO, a terminal, /dev/stdout on a pipe) is
// written in place and never removed or replaced, whatever the write does. The reason of a failure otherwise, with no new file left
// behind. Every file asmrun and onepass write goes through here.
std::optional<std::string> replace_file(const std::string& path, std::string_view bytes);

// Removes every new file not yet renamed. Safe in a signal handler.
void remove_unfinished_files() noexcept;
