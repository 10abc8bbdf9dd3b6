#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// The blanks the generator puts between tokens (blank_bytes, is_blank).
#include "character_classes.h"

// The one generator of the language for the tests and the fuzzer's seeds: a
// source tree built from a seed, then written out as text. The same seed
// makes the same source, so a fault names the seed that shows it.

class Rng {
public:
    explicit Rng(std::uint64_t seed) : engine_{seed * 0x9E3779B97F4A7C15u + 1} {}
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(engine_() % bound); }
    std::size_t between(std::size_t low, std::size_t high) { return low + below(high - low + 1); }
    bool percent(std::size_t chance) { return below(100) < chance; }
    char byte() { return static_cast<char>(below(256)); }

private:
    std::mt19937_64 engine_;
};

// The words that start a statement or end a list of them: a name spelt so
// at the start of a statement is read as the word.
inline constexpr std::array<std::string_view, 6> statement_words{"BEGIN", "END", "IF", "REPEAT", "UNTIL", "WHILE"};
bool is_statement_word(std::string_view upper_case_name);


struct Expression;

struct Factor {
    std::string number;                   // the digits as written, read modulo 65536; or
    std::string name;                     // a name, in upper case; or
    std::shared_ptr<Expression> nested;   // an expression in parentheses
};

struct Term {
    std::vector<Factor> factors;
    std::string operators;   // '*' or '/' between each pair of factors
};

struct Expression {
    char sign = 0;   // 0, '+' or '-' before the first term
    std::vector<Term> terms;
    std::string operators;   // '+' or '-' between each pair of terms
};

struct Statement {
    enum class Kind { assign, empty, if_then, if_else, while_loop, repeat_loop, block } kind = Kind::empty;
    std::string target;               // assign, in upper case
    Expression expression;            // assign: the value; IF, WHILE and REPEAT: the condition
    std::vector<Statement> body;      // IF and WHILE: the one statement after THEN or DO; REPEAT and BEGIN: the list
    std::vector<Statement> otherwise; // if_else: the one statement after ELSE
};

struct Program {
    std::optional<std::string> name;   // the header's, in upper case
    std::vector<Statement> statements;
};

// What the source is for.
enum class Purpose {
    // Every construct, names and numbers of any length, deep nesting, empty
    // statements; only the syntax is sound. For checks of the listing's form.
    form,
    // Eight names, divisors mostly constants from 1 to 9, loops that end
    // after a few rounds. For checks of what the compiled code computes.
    meaning,
};

// Blanks between tokens (spacedcomp, progcomp) or none at all (barecomp).
enum class Spacing { blanks, none };

class SourceMaker {
public:
    SourceMaker(Rng& rng, Purpose purpose) : rng_{rng}, purpose_{purpose} {}

    Expression expression();
    // name ":=" expression; its target is never a statement word.
    Statement assignment();
    Program program();

    // Keywords and names in random case; with blanks, blank runs between
    // tokens, always where two words would run into each other.
    std::string text(const Expression& expression, Spacing spacing);
    std::string text(const Statement& statement, Spacing spacing);
    // Ends with a period and a line end.
    std::string text(const Program& program);

private:
    class Writer;

    std::string name();
    std::string target();
    std::string number(bool divisor);
    std::size_t expression_levels();
    Factor factor(std::size_t levels, bool divisor);
    Term term(std::size_t levels);
    Expression expression(std::size_t levels, bool top);

    Statement form_statement(std::size_t levels, bool before_else);
    std::vector<Statement> form_statements(std::size_t levels);
    Statement meaningful_statement(std::size_t depth);
    std::vector<Statement> meaningful_statements(std::size_t depth, std::size_t most);
    Statement one_statement(std::vector<Statement> statements, bool before_else);
    Statement counted_loop(Statement::Kind kind, std::size_t depth);

    Rng& rng_;
    Purpose purpose_;
};

// Texts for checks of the listing's form.
std::string random_assignment(Rng& rng, Spacing spacing);
std::string random_program(Rng& rng);
