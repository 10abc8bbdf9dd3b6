#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The command line after the subcommand's name: options may stand anywhere
// among the files, and "--" ends them.

enum class ColourChoice { automatic, always, never };

struct Options {
    std::string compiler = "progcomp";
    ColourChoice colour = ColourChoice::automatic;
    bool json_diagnostics = false;
    std::vector<std::string> files;
    std::optional<std::string> output;             // -o
    std::map<std::string, std::uint16_t> inputs;   // NAME=value, names upper-cased
    std::uint64_t max_steps = 1'000'000;
    bool json_trace = false;
};

// What a subcommand takes beside --compiler, --color and
// --diagnostics-format, and how many files.
struct Accepts {
    bool many_files = false;
    bool output = false;
    bool inputs = false;
    bool max_steps = false;
    bool json = false;
};

// Throws a Failure with the usage status for anything it does not take.
Options read_options(int argc, char** argv, const Accepts& accepts);

// Whether diagnostics on standard error are coloured: always, never, or
// when standard error is a terminal, TERM is not "dumb" and NO_COLOR is unset or empty.
bool colours_diagnostics(ColourChoice choice);
