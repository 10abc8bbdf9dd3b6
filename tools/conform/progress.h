#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

// The count of cases done, the failures so far and the rate: a bar redrawn
// in place on a terminal, a plain line at each tenth when piped.
class Progress {
public:
    Progress(std::FILE* out, std::size_t total);
    void show(std::size_t done, std::size_t failed);
    // The bar's line cleared, so that what follows starts a clean line.
    void finish();

private:
    std::FILE* out_;
    std::size_t total_;
    bool terminal_;
    std::size_t next_line_ = 1;   // the next tenth to print a line at, when piped
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
