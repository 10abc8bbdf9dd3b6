#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Runs check(0) .. check(count - 1) on the given number of threads, this one
// among them, and gathers the faults they report; an empty string from a
// check means no fault.

struct Faults {
    std::size_t count = 0;            // every fault found
    std::vector<std::string> first;   // the first few, each prefixed with its case
};

// Checks that start processes and mostly wait take twice as many threads as
// there are cores; ones that keep a core busy take the cores.
std::size_t waiting_threads();
std::size_t busy_threads();

Faults parallel_faults(std::size_t count, const std::function<std::string(std::size_t)>& check,
                       std::size_t threads = waiting_threads());

// Shard `shard` of `shards` of the cases 0 .. count - 1, each fault named by
// its case number among them all: a check cut in shards, each a test of its
// own, so that CTest spreads the shards over its jobs.
Faults shard_faults(std::size_t shard, std::size_t shards, std::size_t count,
                    const std::function<std::string(std::size_t)>& check);

// "N faults, the first:" and the first, or nothing when there are none.
std::string faults_report(const Faults& faults);
