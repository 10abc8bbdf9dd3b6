// Writes a seed corpus for the fuzzer: the input bytes of every row of the
// black-box tables and a few generated assignments and programs, each
// distinct input once, in files seed0000, seed0001...
//   usage: fuzz_seeds FOLDER

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <string>

#include "cases.h"
#include "files.h"
#include "language_generator.h"

namespace {

constexpr std::uint64_t generated_seeds = 4'000'000;
constexpr std::uint64_t generated_count = 20;
// Small seeds let the fuzzer try more changes in its time.
constexpr std::size_t largest_seed = 4096;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::set<std::string> inputs;
    for (const auto& table : {assignment_cases(), program_cases()})
        for (const ProgramCase& row : table)
            if (!row.input.empty()) inputs.insert(row.input);
    for (std::uint64_t seed = generated_seeds; seed < generated_seeds + generated_count; ++seed) {
        Rng rng{seed};
        for (std::string input : {random_assignment(rng, Spacing::none), random_assignment(rng, Spacing::blanks),
                                  random_program(rng)})
            if (input.size() <= largest_seed) inputs.insert(std::move(input));
    }
    try {
        std::filesystem::create_directories(folder);
        std::size_t number = 0;
        for (const std::string& input : inputs) {
            char name[16];
            std::snprintf(name, sizeof name, "seed%04zu", number++);
            write_file(folder / name, input);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", error.what());
        return 1;
    }
    std::printf("%zu seeds written to %s\n", inputs.size(), folder.c_str());
    return 0;
}
