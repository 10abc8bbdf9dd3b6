// Generated inputs, valid and damaged, run through the built programs: every
// run ends as the programs may end, and the relations between programs,
// cases, blanks and cut inputs hold.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "input_variants.h"
#include "language_generator.h"
#include "output_shape.h"
#include "parallel_faults.h"
#include "property_scale.h"
#include "relations.h"
#include "run_program.h"

namespace {

// An empty fault stays empty, so a relation's result can be wrapped without a test at the call.
// The input is escaped and cut to 600 bytes to keep the report readable.
std::string with_input(std::string fault, std::string_view input)
{
    if (fault.empty()) return fault;
    return fault + "\n  input: " + c_escaped(input.substr(0, 600));
}

void expect_no_faults(const Faults& faults)
{
    EXPECT_EQ(faults.count, 0u) << faults_report(faults);
}

std::string without_blanks(std::string text)
{
    std::erase_if(text, is_blank);
    return text;
}

// Seeds by kind of input: the test and its case number name one input.
constexpr std::uint64_t assignment_seeds = 1'000'000;
// The bases lie a million apart, so the kinds share no seed as long as a test has fewer cases than
// that.
constexpr std::uint64_t program_seeds = 2'000'000;
constexpr std::uint64_t damage_seeds = 3'000'000;

// The assignments' tests take the longest: each is cut in shards.
constexpr std::size_t assignment_shards = 4;

// The test parameter is the shard's index, 0 to 3. A test passes the count for all shards
// together, and shard_faults gets the index and the number of shards along with it.
class Sharded : public testing::TestWithParam<std::size_t> {
protected:
    Faults faults(std::size_t count, const std::function<std::string(std::size_t)>& check) const
    {
        return shard_faults(GetParam(), assignment_shards, count, check);
    }
};

// Names count from 1, so index 0 becomes "1_of_4". GoogleTest accepts just letters, digits and
// underscores in such a name.
std::string shard_name(const testing::TestParamInfo<std::size_t>& shard)
{
    return std::to_string(shard.param + 1) + "_of_" + std::to_string(assignment_shards);
}

class GeneratedAssignments : public Sharded {};
class DamagedAssignments : public Sharded {};

TEST_P(GeneratedAssignments, BarecompAndSpacedcompAgreeWithoutBlanks)
{
    expect_no_faults(faults(scaled(4000), [](std::size_t i) {
        // Seeding from the case index alone makes the input independent of the shard, the thread
        // and the order in which cases run.
        Rng rng{assignment_seeds + i};
        std::string input = random_assignment(rng, Spacing::none);
        // Odd cases are damaged, even ones stay valid. Blanks are taken out after the damage,
        // since the two programs are comparable on blank-free input only.
        if (i % 2 == 1) input = without_blanks(corrupted(rng, input));
        return with_input(bare_spaced_difference(input), input);
    }));
}

TEST_P(GeneratedAssignments, ProgcompWrapsExactlySpacedcompsListing)
{
    expect_no_faults(faults(scaled(4000), [](std::size_t i) {
        Rng rng{assignment_seeds + i};
        const std::string input = random_assignment(rng, Spacing::blanks);
        return with_input(embedding_difference(input, true), input);
    }));
}

TEST_P(GeneratedAssignments, OtherCasesAndMovedBlanksChangeNothing)
{
    expect_no_faults(faults(scaled(2000), [](std::size_t i) {
        Rng rng{assignment_seeds + i};
        const std::string spaced = random_assignment(rng, Spacing::blanks);
        // Both variants draw from the same rng. Inside braces they are evaluated from left to
        // right, so a seed gives the same pair each time; as plain function arguments their order
        // would be unspecified.
        const std::string fault =
            variant_difference("spacedcomp", spaced, {recased(rng, spaced), with_blanks_moved(rng, spaced)});
        if (!fault.empty()) return with_input(fault, spaced);
        const std::string bare = random_assignment(rng, Spacing::none);
        // This input is generated without blanks, so there are none to move and just the letter
        // case varies.
        return with_input(variant_difference("barecomp", bare, {recased(rng, bare)}), bare);
    }));
}

INSTANTIATE_TEST_SUITE_P(Shard, GeneratedAssignments, testing::Range<std::size_t>(0, assignment_shards), shard_name);

TEST_P(DamagedAssignments, EndAsTheyMayAndKeepEveryRelation)
{
    for (const char* program : {"spacedcomp", "barecomp"}) {
        expect_no_faults(faults(scaled(2500), [program](std::size_t i) {
            // The input is drawn before the program's name plays a part, so both programs get the
            // same damaged assignments.
            Rng rng{damage_seeds + i};
            // Cases 0, 3, 6 and so on start with blanks. The others start without them, which lets
            // saved_input_fault compare barecomp with spacedcomp unless the damage brought a blank
            // in.
            const Spacing spacing = i % 3 == 0 ? Spacing::blanks : Spacing::none;
            const std::string input = corrupted(rng, random_assignment(rng, spacing));
            return with_input(saved_input_fault(program, input, rng), input);
        }));
    }
}

INSTANTIATE_TEST_SUITE_P(Shard, DamagedAssignments, testing::Range<std::size_t>(0, assignment_shards), shard_name);

TEST(GeneratedPrograms, CompileAlikeInOtherCasesAndWithMovedBlanks)
{
    expect_no_faults(parallel_faults(scaled(1500), [](std::size_t i) {
        Rng rng{program_seeds + i};
        const std::string input = random_program(rng);
        // Compiling comes first because variants of a rejected program could agree with each other
        // and hide that the generator wrote something invalid.
        std::string fault = compile_fault("progcomp", input);
        if (fault.empty())
            fault = variant_difference("progcomp", input, {recased(rng, input), with_blanks_moved(rng, input)});
        return with_input(fault, input);
    }));
}

TEST(GeneratedPrograms, CutAnywhereGivePrefixAndOneErrorReport)
{
    // The count is low because a case costs about one run per byte: a program of 300 bytes takes
    // 302 runs, one to compile, one for the full listing and 300 cuts.
    expect_no_faults(parallel_faults(scaled(60), [](std::size_t i) {
        Rng rng{program_seeds + i};
        // A redraw goes on with the same rng, so the seed still determines which program is
        // finally accepted.
        std::string input = random_program(rng);
        while (input.size() > 300) input = random_program(rng);
        std::string fault = compile_fault("progcomp", input);
        if (fault.empty()) fault = truncation_difference(input);
        return with_input(fault, input);
    }));
}

TEST(DamagedPrograms, EndAsTheyMayAndIgnoreCaseAndBlanks)
{
    expect_no_faults(parallel_faults(scaled(3000), [](std::size_t i) {
        Rng rng{damage_seeds + i};
        const std::string input = corrupted(rng, random_program(rng));
        // A damaged program need not compile. The relation asks that its three runs end in an
        // allowed way and write the same output.
        return with_input(variant_difference("progcomp", input, {recased(rng, input), with_blanks_moved(rng, input)}),
                          input);
    }));
}

// Depths a few levels either side of where each construct meets the stack.
TEST(DeepNesting, AroundTheStackLimitEndsInListingOrStop)
{
    expect_no_faults(parallel_faults(2 * 40, [](std::size_t i) {
        // Each depth from 210 to 249 comes up twice, once with each value of the flag: i = 0 and 1
        // give 210, i = 79 gives 249. The count is not scaled, so no depth is skipped in a slower
        // build.
        const std::string input = parenthesised_assignment(210 + i / 2, i % 2 == 0);
        std::string fault = bare_spaced_difference(input);
        if (fault.empty()) fault = embedding_difference(input, true);
        return with_input(fault, input);
    }));
    expect_no_faults(parallel_faults(2 * 20, [](std::size_t i) {
        // Here the depths run from 50 to 69, again with both values of the flag.
        const std::string input = program_with_nested_blocks(50 + i / 2, i % 2 == 0);
        return with_input(single_run_fault("progcomp", input), input);
    }));
    expect_no_faults(parallel_faults(3 * 20, [](std::size_t i) {
        Rng rng{program_seeds + i};
        // Three seeds share a depth, from 38 for i = 0 to 2 up to 57 for i = 57 to 59.
        const std::string input = program_with_nested_statements(38 + i / 3, rng);
        return with_input(single_run_fault("progcomp", input), input);
    }));
}

// An error found with the stack nearly spent may end in the stack stop.
TEST(DeepNesting, CutNearTheStackLimitGivePrefixAndOneEnding)
{
    Rng rng{program_seeds};
    // The two calls with depth 47 continue one rng in turn, so they draw separately.
    for (const std::string& input : {program_with_nested_statements(47, rng), program_with_nested_statements(47, rng),
                                     program_with_nested_blocks(59, false), program_with_nested_blocks(60, true)}) {
        // The cuts are measured against the whole listing, so a program that itself ends in the
        // stack stop would be no use here; its depth has to stay below the limit.
        ASSERT_EQ(compile_fault("progcomp", input), "");
        // This run goes straight to run_program and is therefore missing from the totals of
        // runs_of.
        const std::string listing = run_program(compiler_path("progcomp"), input).output;
        const std::size_t cuts = scaled(input.size());
        expect_no_faults(parallel_faults(cuts, [&](std::size_t i) {
            // The cuts are spread evenly over the input: with 1000 bytes and 250 cuts, case i cuts
            // after 4 * i bytes, from 0 to 996.
            return with_input(cut_difference(input, listing, i * input.size() / cuts), input);
        }));
    }
}

class RunCount : public testing::Environment {
public:
    // GoogleTest calls this after the last test, when the counters are final. They belong to this
    // process, so tests run in separate processes print separate totals.
    void TearDown() override
    {
        for (const char* program : {"progcomp", "spacedcomp", "barecomp"})
            std::printf("%s: %zu runs\n", program, runs_of(program));
    }
};

// Initialising this variable registers the environment before the tests run. GoogleTest takes
// ownership of the object, so it must not be deleted here.
const auto* const run_count = testing::AddGlobalTestEnvironment(new RunCount);

}  // namespace
