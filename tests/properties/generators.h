#pragma once

#include <cstdint>
#include <random>
#include <string>

// Seeded generators of source text: every input is rebuilt from its seed, so
// a fault names the seed that shows it.

class Rng {
public:
    explicit Rng(std::uint64_t seed) : engine_{seed * 0x9E3779B97F4A7C15u + 1} {}
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(engine_() % bound); }
    bool percent(std::size_t chance) { return below(100) < chance; }
    char byte() { return static_cast<char>(below(256)); }

private:
    std::mt19937_64 engine_;
};

// Blanks between tokens (spacedcomp, progcomp) or none at all (barecomp).
enum class Spacing { blanks, none };

// name ":=" expression, of random depth and size, valid for all three
// programs; its target is never a word that starts a statement.
std::string random_assignment(Rng& rng, Spacing spacing);

// A whole program, valid for progcomp, ending with a period and a line end;
// its keywords and names in random case.
std::string random_program(Rng& rng);

// Nesting of the given depth around an innermost construct.
std::string parenthesised_assignment(std::size_t depth, bool around_name);
std::string program_with_nested_blocks(std::size_t depth, bool innermost_empty);
std::string program_with_nested_statements(std::size_t depth, Rng& rng);

// One to three random damages: bytes flipped, inserted or deleted, a byte
// 26, case changed, blanks and line ends inserted, very long names and
// numbers inserted, a slice doubled, the end cut off.
std::string corrupted(Rng& rng, std::string text);

// The same text with letters in random other cases.
std::string recased(Rng& rng, std::string text);

// The same text with every run of blanks replaced by another such run.
std::string with_blanks_moved(Rng& rng, const std::string& text);

bool is_blank(char c);
