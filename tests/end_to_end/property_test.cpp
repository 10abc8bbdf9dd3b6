// Random expressions and random programs with loops that end, compiled,
// assembled and run, against the reference semantics. Seeded: a failure
// names the case, and the same seed makes the same case again.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "compiled_run.h"
#include "parallel_faults.h"
#include "random_checks.h"

namespace {

constexpr std::uint32_t first_seed = 20261222;
constexpr int expression_cases = 400;        // each compiled by barecomp and by spacedcomp
constexpr int expression_programs = 100;     // progcomp programs of many assignments each
constexpr int program_cases = 400;           // random programs with loops, by progcomp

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
