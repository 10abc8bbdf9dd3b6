#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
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

struct HelpWanted {};

extern const char* const conform_usage;

// The options, a request for the usage, or the message for a refusal.
std::variant<ConformOptions, HelpWanted, std::string> parse_conform_options(int argc, char** argv);
