// The language's meaning on 16-bit words: numbers and sums and products keep
// their low 16 bits, division is unsigned and faults on zero, a leading sign
// is 0 plus or minus the first term, and zero is false.

#include "reference_semantics.h"

namespace {

// Works out expected results by walking the expression and statement trees directly. A fault
// travels up through factor, term and expression as an empty optional and becomes false in
// execute, which the enclosing statements and lists pass on without running more. Assignments go
// straight into the caller's state, where later expressions read them. The trees must be well
// formed: an evaluated expression has at least one term, a term at least one factor, and each has
// one operator fewer than its parts.
std::uint16_t number_value(const std::string& digits)
{
    std::uint16_t value = 0;
    // Cutting to 16 bits after each digit gives the same result as cutting once at the end, and
    // keeps long numbers from overflowing: 65537 reaches 6553, then 6553 * 10 + 7, which is kept
    // as 1.
    for (const char digit : digits) value = static_cast<std::uint16_t>(value * 10 + (digit - '0'));
    return value;
}

std::optional<std::uint16_t> evaluate(const Factor& factor, const State& state)
{
    if (factor.nested) return evaluate(*factor.nested, state);
    if (factor.name.empty()) return number_value(factor.number);
    const auto value = state.find(factor.name);
    // A variable with no entry in the state reads as 0.
    return value == state.end() ? 0 : value->second;
}

std::optional<std::uint16_t> evaluate(const Term& term, const State& state)
{
    std::optional<std::uint16_t> value = evaluate(term.factors[0], state);
    // Works from left to right, so 7/2*2 is 3*2 = 6.
    for (std::size_t i = 0; value && i < term.operators.size(); ++i) {
        const std::optional<std::uint16_t> right = evaluate(term.factors[i + 1], state);
        if (!right || (term.operators[i] == '/' && *right == 0)) return std::nullopt;
        // The product is taken in 32 unsigned bits because 65535 * 65535 would overflow a signed
        // int. 300 * 300 = 90000 is kept as 24464.
        value = static_cast<std::uint16_t>(term.operators[i] == '*' ? std::uint32_t{*value} * *right : *value / *right);
    }
    return value;
}

std::uint16_t combine(char operation, std::uint16_t left, std::uint16_t right)
{
    // Both operands widen to int first, so 0 - 1 gives -1, kept as 65535, and 65535 + 2 is kept as
    // 1.
    return static_cast<std::uint16_t>(operation == '+' ? left + right : left - right);
}

// Declared ahead because a statement runs its nested lists and a list runs its statements.
bool execute(const std::vector<Statement>& statements, State& state);

bool execute(const Statement& statement, State& state)
{
    using Kind = Statement::Kind;
    switch (statement.kind) {
    case Kind::assign: {
        const std::optional<std::uint16_t> value = evaluate(statement.expression, state);
        // A faulting value leaves the target as it was.
        if (value) state[statement.target] = *value;
        return value.has_value();
    }
    case Kind::empty: return true;
    case Kind::if_then:
    case Kind::if_else: {
        const std::optional<std::uint16_t> condition = evaluate(statement.expression, state);
        if (!condition) return false;
        // An if_then whose condition is zero runs its otherwise list; when that is empty, nothing
        // happens and the run goes on.
        return execute(*condition != 0 ? statement.body : statement.otherwise, state);
    }
    case Kind::while_loop:
        for (;;) {
            // Tested before each round, so the body may not run at all. Nothing here limits the
            // number of rounds.
            const std::optional<std::uint16_t> condition = evaluate(statement.expression, state);
            if (!condition) return false;
            if (*condition == 0) return true;
            if (!execute(statement.body, state)) return false;
        }
    case Kind::repeat_loop:
        for (;;) {
            // The body runs before the first test, so at least once, and a nonzero condition ends
            // the loop, the reverse of WHILE.
            if (!execute(statement.body, state)) return false;
            const std::optional<std::uint16_t> condition = evaluate(statement.expression, state);
            if (!condition) return false;
            if (*condition != 0) return true;
        }
    case Kind::block: return execute(statement.body, state);
    }
    return false;
}

bool execute(const std::vector<Statement>& statements, State& state)
{
    // Stops at the first fault and undoes nothing: X:=1; Y:=1/0; Z:=2 leaves X at 1 and never
    // reaches Z.
    for (const Statement& statement : statements)
        if (!execute(statement, state)) return false;
    return true;
}

void collect_names(const Term& term, std::set<std::string>& names)
{
    for (const Factor& factor : term.factors) {
        if (factor.nested) collect_names(*factor.nested, names);
        if (!factor.name.empty()) names.insert(factor.name);
    }
}

void collect_names(const std::vector<Statement>& statements, std::set<std::string>& names)
{
    for (const Statement& statement : statements) {
        if (!statement.target.empty()) names.insert(statement.target);
        // An expression without terms and an empty list add no names, so the walk need not look at
        // the kind. Branches that never run are included.
        collect_names(statement.expression, names);
        collect_names(statement.body, names);
        collect_names(statement.otherwise, names);
    }
}

}  // namespace

std::optional<std::uint16_t> evaluate(const Expression& expression, const State& state)
{
    std::optional<std::uint16_t> value = evaluate(expression.terms[0], state);
    // The sign applies to the first term alone: -2+5 is 0 - 2 = 65534, then 65534 + 5, kept as 3.
    if (value && expression.sign) value = combine(expression.sign, 0, *value);
    for (std::size_t i = 0; value && i < expression.operators.size(); ++i) {
        const std::optional<std::uint16_t> right = evaluate(expression.terms[i + 1], state);
        if (!right) return std::nullopt;
        value = combine(expression.operators[i], *value, *right);
    }
    return value;
}

bool execute(const Program& program, State& state) { return execute(program.statements, state); }

void collect_names(const Expression& expression, std::set<std::string>& names)
{
    for (const Term& term : expression.terms) collect_names(term, names);
}

void collect_names(const Program& program, std::set<std::string>& names)
{
    collect_names(program.statements, names);
}

State random_inputs(Rng& rng, const std::set<std::string>& names)
{
    State values;
    // The set is walked in sorted order, so the draws do not depend on the order in which names
    // were collected. A name skipped here reads as 0 in evaluate.
    for (const std::string& variable : names)
        if (!rng.percent(20)) values[variable] = static_cast<std::uint16_t>(rng.percent(80) ? rng.between(1, 30) : rng.below(65536));
    return values;
}
