#pragma once

#include <chrono>
#include <functional>

// What may end an assembly early, for a caller that cannot wait for ever.
struct AssemblerWatch {
    std::chrono::milliseconds time_limit{0};   // nasm's running time at most; 0: no limit
    std::function<bool()> abandoned;           // asked while nasm runs; true: no one waits for the result
};
