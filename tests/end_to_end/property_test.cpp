// Random expressions and random programs with loops that end, compiled,
// assembled and run, against the reference semantics. Seeded: a failure
// names the case, and the same seed makes the same case again.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "compiled_run.h"
#include "parallel_faults.h"
#include "reference_semantics.h"

namespace {

constexpr std::uint32_t first_seed = 20261222;
constexpr int expression_cases = 400;        // each compiled by barecomp and by spacedcomp
constexpr int expression_programs = 100;     // progcomp programs of many assignments each
constexpr int assignments_per_program = 40;
constexpr int program_cases = 400;           // random programs with loops, by progcomp

struct Check {
    std::uint32_t seed;
    std::string compiler;
    std::string source;
    State inputs;
    bool faults;
    State expected;
};

State final_values(const std::set<std::string>& names, const State& state)
{
    State values;
    for (const std::string& name : names) values[name] = state.contains(name) ? state.at(name) : 0;
    return values;
}

std::vector<Check> expression_checks(std::uint32_t seed)
{
    Rng rng{seed};
    SourceMaker maker{rng, Purpose::meaning};
    const Expression expression = maker.expression();
    std::set<std::string> names;
    collect_names(expression, names);
    const State inputs = random_inputs(rng, names);
    State state = inputs;
    const std::optional<std::uint16_t> value = evaluate(expression, state);
    if (value) state["RESULT"] = *value;
    names.insert("RESULT");
    const State expected = final_values(names, state);
    return {
        {seed, "barecomp", "RESULT:=" + maker.text(expression, Spacing::none), inputs, !value, expected},
        {seed, "spacedcomp", " result :=" + maker.text(expression, Spacing::blanks) + "\n", inputs, !value, expected},
    };
}

// Many expressions in one program, one assignment each to a name of its
// own; those that would fault are left out, so that every one is checked.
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
        const std::optional<std::uint16_t> value = evaluate(expression, inputs);
        if (!value) continue;
        const std::size_t n = program.statements.size();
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
    const Program program = maker.program();
    std::set<std::string> names;
    collect_names(program, names);
    const State inputs = random_inputs(rng, names);
    State state = inputs;
    const bool finishes = execute(program, state);
    return {seed, "progcomp", maker.text(program), inputs, !finishes, final_values(names, state)};
}

std::string shown(const State& values)
{
    std::string text;
    for (const auto& [name, value] : values) text += " " + name + "=" + std::to_string(value);
    return text;
}

// Empty when the run agrees with the reference.
std::string mismatch(const Check& check)
{
    const RunResult result = compile_and_run(check.compiler, check.source, check.inputs);
    const RunOutcome expected = check.faults ? RunOutcome::division_fault : RunOutcome::finished;
    if (result.outcome == expected && result.values == check.expected) return "";
    return "seed " + std::to_string(check.seed) + ", " + check.compiler + ", inputs" + shown(check.inputs) +
           "\n--- source\n" + check.source + "\n--- expected" + (check.faults ? " a division fault," : "") +
           shown(check.expected) + "\n--- got " + describe(result);
}

// The assembler's start-up dominates: a thread for each core.
void expect_all_agree(const std::vector<Check>& checks)
{
    const Faults failed =
        parallel_faults(checks.size(), [&](std::size_t i) { return mismatch(checks[i]); }, busy_threads());
    EXPECT_EQ(failed.count, 0u) << "runs disagree with the reference: " << faults_report(failed);
}

// Both outcomes must be well represented, or the generator has gone lopsided.
void expect_both_outcomes(const std::vector<Check>& checks)
{
    const auto faults = std::count_if(checks.begin(), checks.end(), [](const Check& check) { return check.faults; });
    std::cout << checks.size() << " runs, " << faults << " of them ending in a division fault\n";
    EXPECT_GT(faults, 0);
    EXPECT_GT(checks.size() - static_cast<std::size_t>(faults), checks.size() / 2);
}

TEST(RandomSources, ExpressionsComputeTheir16BitValues)
{
    std::vector<Check> checks;
    for (std::uint32_t seed = first_seed; seed < first_seed + expression_cases; ++seed)
        for (Check& check : expression_checks(seed)) checks.push_back(std::move(check));
    expect_both_outcomes(checks);
    expect_all_agree(checks);
}

TEST(RandomSources, ManyExpressionsInOneProgramComputeTheirValues)
{
    std::vector<Check> checks;
    std::size_t assignments = 0;
    for (std::uint32_t seed = first_seed; seed < first_seed + expression_programs; ++seed) {
        checks.push_back(assignments_check(seed));
        const State& values = checks.back().expected;
        assignments += static_cast<std::size_t>(
            std::count_if(values.begin(), values.end(), [](const auto& value) { return value.first.starts_with('V'); }));
    }
    std::cout << checks.size() << " runs, " << assignments << " expressions\n";
    EXPECT_GT(assignments, checks.size() * assignments_per_program * 3 / 4);
    expect_all_agree(checks);
}

TEST(RandomSources, ProgramsWithLoopsEndWithTheReferenceValues)
{
    std::vector<Check> checks;
    for (std::uint32_t seed = first_seed; seed < first_seed + program_cases; ++seed)
        checks.push_back(program_check(seed));
    expect_both_outcomes(checks);
    expect_all_agree(checks);
}

}  // namespace
