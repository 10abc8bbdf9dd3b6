// The page's assembler and 8086 held against nasm and unicorn, which stay
// the reference: the same bytes and line offsets, and every step of every
// run the same, on the corpus, on generated programs and on jumps at the
// limits of a short jump.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "cases.h"
#include "forms_assembler.h"
#include "forms_interpreter.h"
#include "forms_machine.h"
#include "language_generator.h"
#include "listing_bytes.h"
#include "listing_lines.h"
#include "listing_refusal.h"
#include "machine.h"
#include "nasm_batch.h"
#include "property_scale.h"
#include "run_difference.h"
#include "run_program.h"
#include "share_work.h"

namespace {

std::size_t helpers() { return std::max(1u, std::thread::hardware_concurrency()) - 1; }

std::string file_text(const std::filesystem::path& path)
{
    std::ifstream file{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

// The ways one assembled listing is run: whole and traced, a stretch after
// the start, and cut short by the step limit.
std::vector<ListingRun> runs_of(const std::string& listing, const std::map<std::string, std::uint16_t>& inputs,
                                std::uint64_t whole_steps)
{
    const ListingRun whole{.listing = listing, .inputs = inputs, .max_steps = 20'000, .max_trace_steps = 20'000};
    std::vector<ListingRun> runs{whole};
    ListingRun stretch = whole;
    stretch.first_traced_step = whole_steps / 2;
    stretch.max_trace_steps = 7;
    runs.push_back(stretch);
    ListingRun cut = whole;
    cut.max_steps = std::max<std::uint64_t>(1, whole_steps / 3);
    runs.push_back(cut);
    ListingRun untraced = whole;
    untraced.max_trace_steps = 0;
    runs.push_back(untraced);
    return runs;
}

// Every way of running the listing the same on both machines; a failure
// names the case and the first difference.
void expect_same_runs(const std::string& name, const Assembly& reference, const ListingRun& whole)
{
    const auto ours = assemble_forms(split_lines(whole.listing), variables_of(split_lines(whole.listing)));
    ASSERT_TRUE(std::holds_alternative<Assembly>(ours)) << name << ": " << std::get<std::string>(ours);
    const std::string assembled = assembly_difference(reference, std::get<Assembly>(ours));
    ASSERT_EQ(assembled, "") << name;
    const RunResult first = run_machine(reference, whole);
    for (const ListingRun& run : runs_of(whole.listing, whole.inputs, first.executed)) {
        const std::string difference = run_difference(run_machine(reference, run), run_forms(std::get<Assembly>(ours), run));
        ASSERT_EQ(difference, "") << name << " with max_steps " << run.max_steps << ", first step "
                                  << run.first_traced_step << ", trace " << run.max_trace_steps;
    }
}

std::map<std::string, std::uint16_t> random_inputs(Rng& rng, const std::set<std::string>& variables)
{
    std::map<std::string, std::uint16_t> inputs;
    for (const std::string& name : variables)
        if (rng.percent(50)) inputs[name] = static_cast<std::uint16_t>(rng.percent(30) ? rng.below(4) : rng.below(65536));
    return inputs;
}

struct Corpus {
    std::vector<std::pair<std::string, std::string>> listings;   // name, listing
};

Corpus test_corpus()
{
    Corpus corpus;
    for (const auto& entry : std::filesystem::directory_iterator{EXAMPLES_DIR})
        if (entry.path().extension() == ".lst") corpus.listings.emplace_back(entry.path().filename(), file_text(entry.path()));
    for (const auto& table : {assignment_cases(), program_cases()})
        for (const ProgramCase& row : table) corpus.listings.emplace_back(row.program + " " + row.name, row.output);
    return corpus;
}

// The whole run through the engine and through the page's machine: the
// refusals, the notes and the code as well as the run.
TEST(FormsEngine, RunsTheCorpusAsTheEngineDoes)
{
    const Corpus corpus = test_corpus();
    std::mutex failures_lock;
    std::vector<std::string> failures;
    share_work(corpus.listings.size(), helpers(), [&](std::size_t at) {
        const auto& [name, listing] = corpus.listings[at];
        Rng rng{at};
        const auto lines = split_lines(listing);
        // With random starting values, as only some rows start from zeros.
        const ListingRun run{.listing = listing,
                             .inputs = at % 2 ? random_inputs(rng, variables_of(lines)) : std::map<std::string, std::uint16_t>{},
                             .max_steps = 20'000,
                             .max_trace_steps = 20'000};
        FormsMachine page;
        std::string difference = run_difference(run_listing(run), run_listing_on(page, run));
        if (difference.empty() && !refusal_of(listing, lines)) {
            const auto reference = assemble(lines, variables_of(lines), {});
            if (const auto* assembly = std::get_if<Assembly>(&reference)) {
                ::testing::ScopedTrace trace{__FILE__, __LINE__, name};
                expect_same_runs(name, *assembly, run);
            }
        }
        if (!difference.empty()) {
            const std::lock_guard lock{failures_lock};
            failures.push_back(name + ": " + difference);
        }
    });
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_GT(corpus.listings.size(), 100u);
}


// A source from the generator for one of the compilers, by its seed: whole
// programs meant to compute, programs of every construct, and assignments
// with blanks and without.
std::pair<std::string, std::string> generated_source(std::uint64_t seed)
{
    Rng rng{seed};
    switch (seed % 4) {
    case 0: {
        SourceMaker maker{rng, Purpose::meaning};
        return {"progcomp", maker.text(maker.program())};
    }
    case 1: return {"progcomp", random_program(rng)};
    case 2: return {"spacedcomp", random_assignment(rng, Spacing::blanks)};
    default: return {"barecomp", random_assignment(rng, Spacing::none)};
    }
}

struct GeneratedListing {
    std::uint64_t seed;
    std::string listing;
    std::map<std::string, std::uint16_t> inputs;
};

// That many listings the engine takes, from the seeds on from first_seed.
std::vector<GeneratedListing> generated_listings(std::uint64_t first_seed, std::size_t count)
{
    std::vector<GeneratedListing> listings;
    for (std::uint64_t seed = first_seed; listings.size() < count; ++seed) {
        const auto [compiler, source] = generated_source(seed);
        std::string listing = run_program(compiler_path(compiler), source).output;
        if (refusal_of(listing, split_lines(listing))) continue;
        Rng rng{seed};
        auto inputs = random_inputs(rng, variables_of(split_lines(listing)));
        listings.push_back({seed, std::move(listing), std::move(inputs)});
    }
    return listings;
}

constexpr std::size_t programs_per_batch = 200;

// Generated programs compiled by the compilers, assembled by nasm in
// batches and run on both machines: every step the same.
TEST(FormsEngine, RunsGeneratedProgramsAsTheEngineDoes)
{
    const std::size_t batches = (scaled(10'000) + programs_per_batch - 1) / programs_per_batch;
    std::mutex failures_lock;
    std::vector<std::string> failures;
    std::atomic<std::size_t> compared = 0;
    share_work(batches, helpers(), [&](std::size_t batch) {
        const std::vector<GeneratedListing> listings = generated_listings(batch * 10 * programs_per_batch, programs_per_batch);
        std::vector<BatchListing> batch_listings;
        for (const GeneratedListing& generated : listings) {
            const auto lines = split_lines(generated.listing);
            batch_listings.push_back({lines, variables_of(lines)});
        }
        const auto reference = assemble_batch(batch_listings);
        const auto fail = [&](std::string failure) {
            const std::lock_guard lock{failures_lock};
            failures.push_back(std::move(failure));
        };
        if (const auto* message = std::get_if<std::string>(&reference)) return fail("batch " + std::to_string(batch) + ": " + *message);
        for (std::size_t at = 0; at < listings.size(); ++at) {
            const GeneratedListing& generated = listings[at];
            const Assembly& assembly = std::get<std::vector<Assembly>>(reference)[at];
            const auto ours = assemble_forms(batch_listings[at].lines, batch_listings[at].variables);
            const std::string name = "seed " + std::to_string(generated.seed) + ": ";
            if (const auto* message = std::get_if<std::string>(&ours)) return fail(name + *message);
            if (auto difference = assembly_difference(assembly, std::get<Assembly>(ours)); !difference.empty())
                return fail(name + difference);
            const ListingRun whole{.listing = generated.listing, .inputs = generated.inputs, .max_steps = 20'000,
                                   .max_trace_steps = 20'000};
            const RunResult expected = run_machine(assembly, whole);
            std::vector<ListingRun> runs{whole};
            if (generated.seed % 8 == 0) runs = runs_of(generated.listing, generated.inputs, expected.executed);
            for (const ListingRun& run : runs) {
                const RunResult got = run_forms(std::get<Assembly>(ours), run);
                if (auto difference = run_difference(&run == &runs.front() && runs.size() == 1 ? expected : run_machine(assembly, run), got);
                    !difference.empty())
                    return fail(name + difference + " (first step " + std::to_string(run.first_traced_step) +
                                ", max_steps " + std::to_string(run.max_steps) + ")");
            }
            ++compared;
        }
    });
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(compared, batches * programs_per_batch);
}

}  // namespace
