/*
 * Makes a complete test case from a seed: source text, starting values and the final values
 * expected of a run. Each maker draws a random piece and then its inputs, works out the result on
 * a copy of those inputs with evaluate or execute, and renders the same piece as source.
 * Reordering the draws would change the case that a seed stands for.
 */
#include "random_checks.h"

#include <utility>

namespace {

State final_values(const std::set<std::string>& names, const State& state)
{
    State values;
    // A name with neither an input nor an assignment is listed as 0, so the result has an entry
    // for each name used.
    for (const std::string& name : names) values[name] = state.contains(name) ? state.at(name) : 0;
    return values;
}

// A piece of source with the names it uses and random starting values for
// them, drawn after the piece.
template <typename Piece>
struct Drawn {
    Piece piece;
    std::set<std::string> names;
    State inputs;
};

template <typename Piece>
Drawn<Piece> with_inputs(Rng& rng, Piece piece)
{
    // The names are collected from drawn.piece, because the parameter has been moved from by then.
    Drawn<Piece> drawn{std::move(piece), {}, {}};
    collect_names(drawn.piece, drawn.names);
    drawn.inputs = random_inputs(rng, drawn.names);
    return drawn;
}

}  // namespace

std::vector<Check> expression_checks(std::uint32_t seed)
{
    Rng rng{seed};
    SourceMaker maker{rng, Purpose::meaning};
    auto [expression, names, inputs] = with_inputs(rng, maker.expression());
    State state = inputs;
    const std::optional<std::uint16_t> value = evaluate(expression, state);
    if (value) state["RESULT"] = *value;
    // Added even when the division faults: RESULT is then never assigned and is expected as 0.
    names.insert("RESULT");
    const State expected = final_values(names, state);
    return {
        {seed, "barecomp", "RESULT:=" + maker.text(expression, Spacing::none), inputs, !value, expected},
        {seed, "spacedcomp", " result :=" + maker.text(expression, Spacing::blanks) + "\n", inputs, !value, expected},
    };
}

Check assignments_check(std::uint32_t seed)
{
    Rng rng{seed};
    SourceMaker maker{rng, Purpose::meaning};
    std::vector<Expression> expressions;
    std::set<std::string> names;
    for (int i = 0; i < assignments_per_program; ++i) collect_names(expressions.emplace_back(maker.expression()), names);
    const State inputs = random_inputs(rng, names);
    State state = inputs;
    Program program;
    for (const Expression& expression : expressions) {
        // Evaluated against the inputs rather than the growing state. That is sound because
        // targets are three-letter names starting with V, which no expression reads.
        const std::optional<std::uint16_t> value = evaluate(expression, inputs);
        if (!value) continue;
        const std::size_t n = program.statements.size();
        // Numbered by the statements kept, so skipped expressions leave no gap: 0 gives VAA, 27
        // gives VBB, and 39, the highest possible, gives VBN.
        const std::string target = {'V', static_cast<char>('A' + n / 26), static_cast<char>('A' + n % 26)};
        program.statements.push_back({Statement::Kind::assign, target, expression, {}, {}});
        state[target] = *value;
        names.insert(target);
    }
    return {seed, "progcomp", maker.text(program), inputs, false, final_values(names, state)};
}

Check program_check(std::uint32_t seed)
{
    Rng rng{seed};
    SourceMaker maker{rng, Purpose::meaning};
    auto [program, names, inputs] = with_inputs(rng, maker.program());
    State state = inputs;
    // Runs on state in place, so after a fault the expected values are those held when execution
    // stopped.
    const bool finishes = execute(program, state);
    return {seed, "progcomp", maker.text(program), inputs, !finishes, final_values(names, state)};
}

std::string shown(const State& values)
{
    std::string text;
    for (const auto& [name, value] : values) text += " " + name + "=" + std::to_string(value);
    return text;
}
