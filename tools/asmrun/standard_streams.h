#pragma once

#include <string>
#include <string_view>
#include <vector>

// asmrun's standard streams, where every failure is reported with the
// stream's name and a status of its own.

// Takes each closed standard descriptor with one that refuses its use, so
// that no file opened later becomes standard input or output, and using a
// closed stream fails as it would have.
void keep_standard_streams_taken();

// The whole listing from standard input. A listing that cannot fit in one
// 64K segment is refused as soon as that shows, so memory stays bounded.
std::string read_listing();

// Writes all of the text to standard output.
void write_standard_output(std::string_view text);

// Prints each as "asmrun: note: note" on standard error.
void write_notes(const std::vector<std::string>& notes);

// Throws the CommandFailure that main reports as "asmrun: message", ending
// with the status.
[[noreturn]] void fail(int status, const std::string& message);
