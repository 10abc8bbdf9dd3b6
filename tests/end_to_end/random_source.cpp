/*
 * Grows random expressions and programs from the top down: statements hold expressions, these hold
 * terms, and terms hold factors, which may nest an expression again. The depth passed along bounds
 * both recursions. Every choice comes from pick or chance, so adding, removing or reordering a
 * call changes what a seed produces.
 */
#include "random_source.h"

#include <array>

namespace {

constexpr std::array data_names = {"A", "B", "C", "X", "Y", "Z", "N", "TOTAL"};
// Kept apart from the data names, so that no random assignment can change a loop's counter. There
// must be an entry for each depth below deepest_statement.
constexpr std::array counter_names = {"I", "J", "K"};
constexpr int deepest_nesting = 3;
constexpr int deepest_statement = 2;

}  // namespace

std::string SourceMaker::name() { return data_names[static_cast<std::size_t>(pick(0, static_cast<int>(data_names.size()) - 1))]; }

Factor SourceMaker::factor(int depth, bool divisor)
{
    // At the deepest nesting only a variable or a constant is left to choose. A divisor can still
    // be zero through a variable or a nested expression, which is where division faults come from.
    // Other constants may exceed 65535, to exercise wrapping.
    Factor made;
    // Divisors are mostly constants from 1 to 9, so that most runs end normally.
    if (depth < deepest_nesting && chance(divisor ? 8 : 15))
        made.nested = std::make_shared<Expression>(expression(depth + 1));
    else if (chance(divisor ? 12 : 45))
        made.variable = name();
    else if (divisor || chance(70))
        made.constant = static_cast<std::uint32_t>(pick(divisor ? 1 : 0, divisor ? 9 : 20));
    else
        made.constant = static_cast<std::uint32_t>(chance(70) ? pick(0, 65535) : pick(65536, 199999));
    return made;
}

Term SourceMaker::term(int depth)
{
    // There is one operator fewer than there are factors: operators[i] stands between factors i
    // and i + 1. The first factor is never a divisor.
    Term made{{factor(depth, false)}, ""};
    for (int more = pick(0, 2); more > 0; --more) {
        const char operation = chance(50) ? '*' : '/';
        made.operators += operation;
        made.factors.push_back(factor(depth, operation == '/'));
    }
    return made;
}

Expression SourceMaker::expression(int depth)
{
    Expression made;
    made.sign = chance(15) ? '-' : chance(5) ? '+' : 0;
    made.terms.push_back(term(depth));
    for (int more = pick(0, depth == 0 ? 3 : 2); more > 0; --more) {
        made.operators += chance(50) ? '+' : '-';
        made.terms.push_back(term(depth));
    }
    return made;
}

Statement SourceMaker::statement(int depth)
{
    using Kind = Statement::Kind;
    Statement made;
    // At the deepest level the kind is fixed at 0, an assignment, which ends the recursion.
    // Elsewhere 0 to 49 assigns, 50 to 61 is IF, 62 to 74 IF with ELSE, 75 to 87 WHILE and 88 to
    // 99 REPEAT.
    const int kind = depth >= deepest_statement ? 0 : pick(0, 99);
    if (kind < 50) {
        made.target = name();
        made.expression = expression();
    } else if (kind < 75) {
        made.kind = kind < 62 ? Kind::if_then : Kind::if_else;
        made.expression = expression();
        made.body = statements(depth + 1, 2);
        if (made.kind == Kind::if_else) made.otherwise = statements(depth + 1, 2);
    } else {
        made.kind = kind < 88 ? Kind::while_loop : Kind::repeat_loop;
        // Chosen by depth, so a loop inside another never reuses the outer loop's counter, which
        // could keep the outer one from ending.
        made.counter = counter_names[static_cast<std::size_t>(depth)];
        made.counts_up = chance(50);
        // REPEAT runs its body before the first test, so its count starts at 1; WHILE may have 0
        // rounds.
        made.count = static_cast<std::uint16_t>(pick(made.kind == Kind::repeat_loop ? 1 : 0, 4));
        made.body = statements(depth + 1, 3);
    }
    return made;
}

std::vector<Statement> SourceMaker::statements(int depth, int most)
{
    std::vector<Statement> made;
    // Draws at least one statement, so a body is never empty.
    for (int count = pick(1, most); count > 0; --count) made.push_back(statement(depth));
    return made;
}

Program SourceMaker::program() { return {statements(0, 6)}; }

State SourceMaker::inputs(const std::set<std::string>& names)
{
    State values;
    // Some names are left out on purpose, to cover variables without a starting value.
    for (const std::string& variable : names)
        if (!chance(20)) values[variable] = static_cast<std::uint16_t>(chance(80) ? pick(1, 30) : pick(0, 65535));
    return values;
}
