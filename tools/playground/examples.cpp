/*
 * Loads a fixed table of example programs from a folder into one JSON array, in the table's order,
 * pairing each source with its compiler and starting inputs.
 */
#include "examples.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

struct Example {
    const char* file;
    const char* compiler;
    // One NAME=value to a line: gcd.pas starts with A at 12 and B at 18.
    const char* inputs;  // starting values that make the run worth stepping through
};

constexpr Example menu[] = {
    {"countdown.pas", "progcomp", "N=5"},
    {"factorial.pas", "progcomp", "N=5"},
    {"sum.pas", "progcomp", "N=10"},
    {"gcd.pas", "progcomp", "A=12\nB=18"},
    {"classify.pas", "progcomp", "A=7\nB=3"},
    {"frame.txt", "spacedcomp", "WIDTH=4\nHEIGHT=3\nBORDER=1"},
    {"parabola.txt", "barecomp", "X=6"},
};

}  // namespace

nlohmann::json load_examples(const std::filesystem::path& folder)
{
    nlohmann::json examples = nlohmann::json::array();
    for (const Example& example : menu) {
        std::ifstream in(folder / example.file, std::ios::binary);
        // One unreadable file ends the whole load, so the caller never gets a partial menu.
        if (!in) throw std::runtime_error("no example file at " + (folder / example.file).string());
        std::ostringstream source;
        source << in.rdbuf();
        examples.push_back(
            {{"name", example.file}, {"compiler", example.compiler}, {"source", source.str()}, {"inputs", example.inputs}});
    }
    return examples;
}
