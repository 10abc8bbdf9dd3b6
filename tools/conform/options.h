#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ConformOptions {
    std::string program;                  // --as: which of ours is the reference
    std::vector<std::string> command;     // after --
    bool by_meaning = false;
    bool stop_location = false;           // a run-time stop's location compared too
    std::size_t count = 2000;
    std::uint64_t seed = 1;
    std::chrono::milliseconds timeout{2000};
    std::size_t max_output = 1 << 20;     // beyond the length of our listing
    std::size_t jobs = 0;                 // 0: one for each core
    std::optional<std::size_t> shrink;    // how many failing cases are shrunk; all when unset
    std::optional<std::string> junit;
    std::optional<std::string> keep;
    std::optional<std::string> only_case;
};

// onepass conform's exit statuses.
namespace conform_status {
inline constexpr int passed = 0;
inline constexpr int failed = 1;          // a case failed
inline constexpr int not_run = 2;         // a usage error, or the cases could not be run
}  // namespace conform_status

extern const char* const conform_usage;

// The options, or none when the usage is asked for; a refusal is thrown as
// a CommandFailure with conform_status::not_run.
std::optional<ConformOptions> parse_conform_options(int argc, char** argv);
