#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

// Random expressions and programs of the language, each with a small
// evaluator of its 16-bit meaning: the reference the compiled code is held
// against.

using State = std::map<std::string, std::uint16_t>;

struct Expression;

struct Factor {
    std::optional<std::uint32_t> constant;   // as written; read modulo 65536
    std::string variable;
    std::shared_ptr<Expression> nested;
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
    enum class Kind { assign, if_then, if_else, while_loop, repeat_loop } kind = Kind::assign;
    std::string target;                     // assign
    Expression expression;                  // assign: the value; if: the condition
    std::vector<Statement> body, otherwise;   // if: THEN and ELSE parts; loops: the body
    std::string counter;                    // loops: a variable only the loop writes
    std::uint16_t count = 0;                // loops: the number of rounds
    bool counts_up = false;                 // WHILE: count up to count instead of down to 0
};

struct Program {
    std::vector<Statement> statements;
};

// The value, or nothing when a division by zero faults.
std::optional<std::uint16_t> evaluate(const Expression& expression, const State& state);
// Runs the statements; false when a division by zero faults, with the state
// as the fault left it.
bool execute(const Program& program, State& state);

class SourceMaker {
public:
    explicit SourceMaker(std::uint32_t seed) : random_{seed} {}

    Expression expression(int depth = 0);
    Program program();
    // Starting values for the names, mostly small.
    State inputs(const std::set<std::string>& names);

    // Text with no blanks at all, for barecomp.
    std::string bare(const Expression& expression);
    // Text with random blanks, tabs and line ends between tokens, for
    // spacedcomp and progcomp, and keywords in random case.
    std::string spaced(const Expression& expression);
    std::string spaced(const Program& program);

private:
    int pick(int low, int high) { return low + static_cast<int>(random_() % static_cast<std::uint32_t>(high - low + 1)); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    std::string name();
    Factor factor(int depth, bool divisor);
    Term term(int depth);
    Statement statement(int depth);
    std::vector<Statement> statements(int depth, int most);

    std::string gap(bool needed = false);
    std::string keyword(const char* word);
    std::string written(const Expression& expression, bool blanks);
    std::string written(const Term& term, bool blanks);
    std::string written(const Factor& factor, bool blanks);
    std::string written(const Statement& statement);
    std::string written(const std::vector<Statement>& statements);

    std::mt19937 random_;
};

// Every name the expression or program uses.
void collect_names(const Expression& expression, std::set<std::string>& names);
void collect_names(const Program& program, std::set<std::string>& names);
