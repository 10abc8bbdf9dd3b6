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
#include "com_program.h"
#include "forms_assembler.h"
#include "forms_com_program.h"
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

// hardware_concurrency may return 0 when the count is unknown; raising it to 1 before the
// subtraction keeps the unsigned result from wrapping to a huge number. Eight hardware threads
// give 7, one or an unknown count gives 0.
std::size_t helpers() { return std::max(1u, std::thread::hardware_concurrency()) - 1; }

// Binary mode keeps the bytes as they are, line ends included, since the listing is compared down
// to its lines. A file that cannot be opened reads as an empty string, with no error raised here.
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
    // The whole run is the pattern the other three are copied from, so they differ from it just in
    // the limits set below. Its limits are fixed here and do not come from the caller's run.
    const ListingRun whole{.listing = listing, .inputs = inputs, .max_steps = 20'000, .max_trace_steps = 20'000};
    std::vector<ListingRun> runs{whole};
    ListingRun stretch = whole;
    // whole_steps is the count an earlier run executed. With 30 steps the traced stretch begins at
    // 15 and holds at most 7 steps, so the state at the start of a trace is compared too, not only
    // the state at the program's start.
    stretch.first_traced_step = whole_steps / 2;
    stretch.max_trace_steps = 7;
    runs.push_back(stretch);
    ListingRun cut = whole;
    // A third of the steps ends a run of three steps or more before its finish: 30 steps give a
    // limit of 10. For 0, 1 or 2 steps the division gives 0, and the limit is held at 1.
    cut.max_steps = std::max<std::uint64_t>(1, whole_steps / 3);
    runs.push_back(cut);
    ListingRun untraced = whole;
    // Without a trace the outcome, the final values and the step count still have to agree.
    untraced.max_trace_steps = 0;
    runs.push_back(untraced);
    return runs;
}

// Every way of running the listing the same on both machines; a failure
// names the case and the first difference.
void expect_same_runs(const std::string& name, const Assembly& reference, const ListingRun& whole)
{
    // The two assemblies are compared before anything runs, so a wrong byte is told as a wrong
    // byte and not as a run that strays later. The ASSERT macros return from this function alone:
    // the caller carries on with its next case.
    const auto ours = assemble_forms(split_lines(whole.listing), variables_of(split_lines(whole.listing)));
    // The text after << is evaluated only when the assertion fails, so std::get<std::string> is
    // reached only when the variant does hold a message.
    ASSERT_TRUE(std::holds_alternative<Assembly>(ours)) << name << ": " << std::get<std::string>(ours);
    const std::string assembled = assembly_difference(reference, std::get<Assembly>(ours));
    ASSERT_EQ(assembled, "") << name;
    // This run only measures how many steps the listing takes, and the caller's step limit applies
    // to it alone; the runs compared below get their limits from runs_of.
    const RunResult first = run_machine(reference, whole);
    for (const ListingRun& run : runs_of(whole.listing, whole.inputs, first.executed)) {
        // Each machine runs what its own assembler made. The reference goes first, because the
        // difference is worded as expected against got.
        const std::string difference = run_difference(run_machine(reference, run), run_forms(std::get<Assembly>(ours), run));
        ASSERT_EQ(difference, "") << name << " with max_steps " << run.max_steps << ", first step "
                                  << run.first_traced_step << ", trace " << run.max_trace_steps;
    }
}

std::map<std::string, std::uint16_t> random_inputs(Rng& rng, const std::set<std::string>& variables)
{
    // About half the variables are left out of the map, and of those put in about three in ten get
    // a value from below(4), so that small numbers come up often. The set is walked in sorted
    // order, so the same generator state and names give the same inputs.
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
    // Listings come from two places: the .lst files among the examples and the expected outputs in
    // the case tables. Directory order is unspecified, so the index of an example file is not
    // fixed across machines, and a failure is to be looked up by its name.
    Corpus corpus;
    for (const auto& entry : std::filesystem::directory_iterator{EXAMPLES_DIR})
        if (entry.path().extension() == ".lst") corpus.listings.emplace_back(entry.path().filename(), file_text(entry.path()));
    // The braced list copies both tables and needs both calls to return the same type.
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
        // Seeding by the listing's index makes its inputs independent of which thread takes it and
        // in what order. Odd indexes use the generator for their inputs; even ones start with an
        // empty map.
        Rng rng{at};
        const auto lines = split_lines(listing);
        // With random starting values, as only some rows start from zeros.
        const ListingRun run{.listing = listing,
                             .inputs = at % 2 ? random_inputs(rng, variables_of(lines)) : std::map<std::string, std::uint16_t>{},
                             .max_steps = 20'000,
                             .max_trace_steps = 20'000};
        // Each listing gets a page machine of its own, so the worker threads share none and
        // nothing carries over from one listing to the next.
        FormsMachine page;
        std::string difference = run_difference(run_listing(run), run_listing_on(page, run));
        // Only a listing that agreed as a whole and is not refused goes on to the closer
        // comparison, because a refused one has no assembly to compare.
        if (difference.empty() && !refusal_of(listing, lines)) {
            const auto reference = assemble(lines, variables_of(lines), {});
            if (const auto* assembly = std::get_if<Assembly>(&reference)) {
                ::testing::ScopedTrace trace{__FILE__, __LINE__, name};
                // Differences found in here are reported to gtest directly and do not enter
                // failures. The scoped trace above belongs to the current thread and adds the
                // listing's name to them.
                expect_same_runs(name, *assembly, run);
            }
        }
        if (!difference.empty()) {
            // Workers append to the same vector, so each append holds the lock; the vector is read
            // without it only after share_work has returned.
            const std::lock_guard lock{failures_lock};
            failures.push_back(name + ": " + difference);
        }
    });
    // Comparing with an empty vector prints the failures together in one message.
    EXPECT_EQ(failures, std::vector<std::string>{});
    // Keeps the test from passing on a corpus that has shrunk to a few listings, where there would
    // be little to compare.
    EXPECT_GT(corpus.listings.size(), 100u);
}


// A source from the generator for one of the compilers, by its seed: whole
// programs meant to compute, programs of every construct, and assignments
// with blanks and without.
std::pair<std::string, std::string> generated_source(std::uint64_t seed)
{
    // The seed decides both the kind of source and its text, so a seed named in a failure is
    // enough to make the source again. Seed 6, for example, gives 6 % 4 = 2: an assignment with
    // blanks for spacedcomp.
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

// The seed is kept beside the listing so that a failure can name it; both the source and the
// inputs follow from it.
struct GeneratedListing {
    std::uint64_t seed;
    std::string listing;
    std::map<std::string, std::uint16_t> inputs;
};

// That many listings the engine takes, from the seeds on from first_seed.
std::vector<GeneratedListing> generated_listings(std::uint64_t first_seed, std::size_t count)
{
    std::vector<GeneratedListing> listings;
    // Seeds whose listing is refused are skipped, so the last seed used can lie well past
    // first_seed + count. The loop has no other end than reaching count, and it relies on the
    // generator giving enough listings that are taken.
    for (std::uint64_t seed = first_seed; listings.size() < count; ++seed) {
        const auto [compiler, source] = generated_source(seed);
        std::string listing = run_program(compiler_path(compiler), source).output;
        if (refusal_of(listing, split_lines(listing))) continue;
        // A fresh generator from the same seed makes the inputs depend on the seed and the
        // variables alone, not on how many draws the source took.
        Rng rng{seed};
        auto inputs = random_inputs(rng, variables_of(split_lines(listing)));
        // The listing is moved last, since split_lines gives views into it and the inputs were
        // worked out from those.
        listings.push_back({seed, std::move(listing), std::move(inputs)});
    }
    return listings;
}

// The number of listings in one run of nasm. It also spaces the batches: their first seeds lie ten
// times this apart.
constexpr std::size_t programs_per_batch = 200;

// Generated programs compiled by the compilers, assembled by nasm in
// batches and run on both machines: every step the same.
TEST(FormsEngine, RunsGeneratedProgramsAsTheEngineDoes)
{
    // Rounds up to whole batches: 10,000 programs give (10,000 + 199) / 200 = 50 batches, and 201
    // would give 2.
    const std::size_t batches = (scaled(10'000) + programs_per_batch - 1) / programs_per_batch;
    std::mutex failures_lock;
    std::vector<std::string> failures;
    std::atomic<std::size_t> compared = 0;
    share_work(batches, helpers(), [&](std::size_t batch) {
        // Batch 3 starts at seed 6,000 and batch 4 at 8,000, so each can skip up to 1,800 refused
        // seeds before it reaches the next one's. Running over would repeat programs but not spoil
        // the comparison.
        const std::vector<GeneratedListing> listings = generated_listings(batch * 10 * programs_per_batch, programs_per_batch);
        std::vector<BatchListing> batch_listings;
        for (const GeneratedListing& generated : listings) {
            // These lines are views into the text held by listings, which must stay alive and
            // unchanged for as long as batch_listings is used.
            const auto lines = split_lines(generated.listing);
            batch_listings.push_back({lines, variables_of(lines)});
        }
        const auto reference = assemble_batch(batch_listings);
        // Used as return fail(...), which records the failure and leaves the whole batch: the
        // listings after the first failing one are not compared.
        const auto fail = [&](std::string failure) {
            const std::lock_guard lock{failures_lock};
            failures.push_back(std::move(failure));
        };
        if (const auto* message = std::get_if<std::string>(&reference)) return fail("batch " + std::to_string(batch) + ": " + *message);
        for (std::size_t at = 0; at < listings.size(); ++at) {
            const GeneratedListing& generated = listings[at];
            // One index serves listings, batch_listings and the assemblies, which assemble_batch
            // returns in the order it was given.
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
            // One seed in eight gets all four ways of running, the rest only the whole run. As 8
            // is a multiple of 4, those seeds are all of the first kind in generated_source, the
            // programs meant to compute.
            if (generated.seed % 8 == 0) runs = runs_of(generated.listing, generated.inputs, expected.executed);
            for (const ListingRun& run : runs) {
                const RunResult got = run_forms(std::get<Assembly>(ours), run);
                // When the whole run is the only one, the result already in expected is used
                // instead of running the reference machine again.
                if (auto difference = run_difference(&run == &runs.front() && runs.size() == 1 ? expected : run_machine(assembly, run), got);
                    !difference.empty())
                    return fail(name + difference + " (first step " + std::to_string(run.first_traced_step) +
                                ", max_steps " + std::to_string(run.max_steps) + ")");
            }
            // Reached only when every run of the listing agreed; the counter is atomic because the
            // workers raise it without the lock.
            ++compared;
        }
    });
    EXPECT_EQ(failures, std::vector<std::string>{});
    // A batch that stops early leaves the count short, so the total also shows that no listing was
    // passed over.
    EXPECT_EQ(compared, batches * programs_per_batch);
}

}  // namespace

namespace {

// PUSH AX is a single byte, so count is also the number of bytes; the jump distances below rest on
// that.
std::string pushes(std::size_t count)
{
    std::string lines;
    for (std::size_t at = 0; at < count; ++at) lines += instr("PUSH  AX");
    return lines;
}

// The jump to be checked must be the first or the last instruction of its listing, because the
// test looks for jump_bytes only at the two ends of the image.
struct JumpCase {
    std::string name;
    std::string listing;
    std::string jump_bytes;   // what nasm makes of the first jump
};

// A jump reaches 127 bytes on from its end and 128 back, counting its two
// bytes: past that JMP is near and JNZ jumps over a near JMP.
std::vector<JumpCase> jump_cases()
{
    // Displacements count from the jump's end, so backward ones include the jump: 126 pushes + 2
    // bytes is -128, 80h, while 127 pushes + 3 bytes is -130, FF7Eh. Strings with a zero byte need
    // their length given. In the chain, JNZ L3 has 190 bytes to cross and takes 5 bytes; JMP L2
    // then crosses 60 + 5 + 60 = 125 and stays short, but JMP L1 crosses 61 + 2 + 60 + 5 = 128 and
    // becomes near. With a two-byte JNZ it would have been 125.
    return {
        {"JMP 127 forward", instr("JMP   L1") + pushes(127) + label("L1"), "\xEB\x7F"},
        {"JMP 128 forward", instr("JMP   L1") + pushes(128) + label("L1"), std::string{"\xE9\x80\x00", 3}},
        {"JMP 128 back", label("L1") + pushes(126) + instr("JMP   L1"), "\xEB\x80"},
        {"JMP 129 back", label("L1") + pushes(127) + instr("JMP   L1"), "\xE9\x7E\xFF"},
        {"JNZ 127 forward", instr("JNZ   L1") + pushes(127) + label("L1"), "\x75\x7F"},
        {"JNZ 128 forward", instr("JNZ   L1") + pushes(128) + label("L1"), std::string{"\x74\x03\xE9\x80\x00", 5}},
        {"JNZ 128 back", label("L1") + pushes(126) + instr("JNZ   L1"), "\x75\x80"},
        {"JNZ 129 back", label("L1") + pushes(127) + instr("JNZ   L1"), "\x74\x03\xE9\x7C\xFF"},
        // The inner jump's length decides the outer one's: 125 + 2 reaches,
        // 126 + 2 does not, and then the inner one grows past it too.
        {"JMP over a short jump", instr("JMP   L1") + instr("JMP   L2") + pushes(125) + label("L1") + pushes(2) + label("L2"),
         "\xEB\x7F"},
        {"JMP over a jump made near", instr("JMP   L1") + instr("JMP   L2") + pushes(125) + label("L1") + pushes(200) + label("L2"),
         std::string{"\xE9\x80\x00", 3}},
        {"JMP 40000 forward", instr("JMP   L1") + pushes(40'000) + label("L1"), "\xE9\x40\x9C"},
        {"a chain lengthened from its end",
         instr("JMP   L1") + pushes(61) + instr("JMP   L2") + pushes(60) + instr("JNZ   L3") + label("L1") + pushes(60) +
             label("L2") + pushes(130) + label("L3"),
         std::string{"\xE9\x80\x00", 3}},
    };
}

TEST(FormsEngine, SizesJumpsAtTheirLimitsAsNasmDoes)
{
    for (const JumpCase& jump : jump_cases()) {
        const auto lines = split_lines(jump.listing);
        const auto reference = assemble(lines, variables_of(lines), {});
        ASSERT_TRUE(std::holds_alternative<Assembly>(reference)) << jump.name << ": " << std::get<std::string>(reference);
        // Forward cases have their jump at the start of the image, backward ones at its end. These
        // listings use no variables, so no data words follow the code.
        EXPECT_TRUE(std::get<Assembly>(reference).image.starts_with(jump.jump_bytes) ||
                    std::get<Assembly>(reference).image.ends_with(jump.jump_bytes))
            << jump.name << ": nasm made other bytes than the case expects";
        // The limit of 2,000 holds for the measuring run; it keeps that run short where a backward
        // jump loops.
        expect_same_runs(jump.name, std::get<Assembly>(reference),
                         {.listing = jump.listing, .inputs = {}, .max_steps = 2'000, .max_trace_steps = 2'000});
    }
}

// 32768 pushes fill the stack segment; the next ones wrap round to its top.
TEST(FormsEngine, WrapsTheStackRoundAsTheEngineDoes)
{
    // Two steps of this loop make one push of two bytes, so SP falls by about a byte a step. After
    // 65,400 steps some 136 bytes of the 65,536 are left, and 400 steps later SP has passed zero
    // and stands near the top again.
    const std::string listing = label("L1") + instr("PUSH  AX") + instr("JMP   L1");
    const auto lines = split_lines(listing);
    // std::get throws if the listing was refused, which gtest reports as a failure of this test.
    const Assembly assembly = std::get<Assembly>(assemble(lines, variables_of(lines), {}));
    const ListingRun run{.listing = listing, .inputs = {}, .max_steps = 66'000, .max_trace_steps = 400,
                         .first_traced_step = 65'400};
    const RunResult expected = run_machine(assembly, run);
    EXPECT_EQ(run_difference(expected, run_forms(std::get<Assembly>(assemble_forms(lines, {})), run)), "");
    // These two checks hold the traced window to both sides of the wrap; without them a changed
    // step count could leave the test comparing a stretch where nothing wraps.
    EXPECT_LT(expected.trace.front().registers.sp, 0x100);
    EXPECT_GT(expected.trace.back().registers.sp, 0xFE00);
}

// Any order of the compilers' lines, not only what a compiler writes: runs
// of pushes near a short jump's reach, jumps both ways, and every
// instruction, so that loops, stack wrap-around, both division faults and
// the exit all come up.
std::string random_listing(Rng& rng)
{
    // Built once and only read afterwards, so the worker threads can share it. Adding or moving an
    // entry changes the listings that the same seeds give.
    static const std::vector<std::string> forms = {
        "XOR   AX,AX", "XOR   DX,DX", "OR    AX,AX", "PUSH  AX",   "POP   AX",   "POP   BX",    "ADD   AX,BX",
        "SUB   BX,AX", "MOV   AX,BX", "MOV   BX,AX", "MUL   BX",   "DIV   BX",   "MOV   AX,[A]", "MOV   [B],AX",
        "MOV   AX,[B]", "MOV   [A],AX", "MOV   AX,0", "MOV   AX,1", "MOV   AX,-1", "MOV   AX,32768"};
    const std::size_t labels = rng.between(1, 6);
    std::string listing = rng.percent(50) ? comment_line("P") : "";
    for (std::size_t piece = rng.between(1, 30); piece > 0; --piece) {
        // Of the ten kinds, 0 and 1 make a label, 2 and 3 a jump, 4 a run of pushes about as long
        // as a short jump reaches, and 5 an exit one time in five. The other draws, the rest of 5
        // among them, take one instruction from forms.
        const std::size_t kind = rng.below(10);
        if (kind < 2) listing += label("L" + std::to_string(rng.below(labels)));
        else if (kind < 4) listing += instr((rng.percent(50) ? "JMP   L" : "JNZ   L") + std::to_string(rng.below(labels)));
        else if (kind == 4) listing += pushes(rng.between(100, 140));
        else if (kind == 5 && rng.percent(20)) listing += exit_sequence();
        else listing += instr(forms[rng.below(forms.size())]);
    }
    // Every label is defined somewhere, once.
    for (std::size_t at = 0; at < labels; ++at)
        if (listing.find("L" + std::to_string(at) + ":") == std::string::npos) listing += label("L" + std::to_string(at));
    // A label not drawn above is added at the end, so each jump has a target. One drawn twice
    // stands twice; the caller drops the listing if it is refused for that.
    return listing;
}

TEST(FormsEngine, RunsRandomListingsOfTheCompilersLinesAsTheEngineDoes)
{
    constexpr std::size_t listings_per_batch = 250;
    // Rounds up as above: 500 listings give (500 + 249) / 250 = 2 batches.
    const std::size_t batches = (scaled(500) + listings_per_batch - 1) / listings_per_batch;
    std::mutex failures_lock;
    std::vector<std::string> failures;
    share_work(batches, helpers(), [&](std::size_t batch) {
        std::vector<std::string> listings;
        std::vector<BatchListing> batch_listings;
        // One generator feeds the whole batch, so a listing depends on all the draws before it and
        // cannot be made again from its index alone. The failures therefore carry the listing's
        // text.
        Rng rng{1'000'000 + batch};
        while (listings.size() < listings_per_batch) {
            std::string listing = random_listing(rng);
            // A label defined twice at two offsets is nasm's error, checked apart.
            const auto lines = split_lines(listing);
            const auto ours = assemble_forms(lines, variables_of(lines));
            // One refused listing would make nasm refuse the whole batch, so it is replaced by
            // another draw. Refusals themselves are compared in RefusesWhatTheEngineRefuses.
            if (refusal_of(listing, lines) || std::holds_alternative<std::string>(ours)) continue;
            listings.push_back(std::move(listing));
        }
        // The views are taken only now that listings is full. Growing the vector moves its
        // strings, and a short string keeps its characters inside itself, so views taken earlier
        // could point at freed memory.
        for (const std::string& listing : listings) {
            const auto lines = split_lines(listing);
            batch_listings.push_back({lines, variables_of(lines)});
        }
        const auto reference = assemble_batch(batch_listings);
        const auto fail = [&](std::string failure) {
            const std::lock_guard lock{failures_lock};
            failures.push_back(std::move(failure));
        };
        if (const auto* message = std::get_if<std::string>(&reference)) return fail(*message);
        for (std::size_t at = 0; at < listings.size(); ++at) {
            const Assembly& assembly = std::get<std::vector<Assembly>>(reference)[at];
            const Assembly ours = std::get<Assembly>(assemble_forms(batch_listings[at].lines, batch_listings[at].variables));
            if (auto difference = assembly_difference(assembly, ours); !difference.empty()) return fail(listings[at] + difference);
            Rng inputs_rng{at};
            const ListingRun whole{.listing = listings[at], .inputs = random_inputs(inputs_rng, batch_listings[at].variables),
                                   .max_steps = 1'000, .max_trace_steps = 1'000};
            // The measuring run stops at 1,000 steps, so the traced stretch starts at step 500 at
            // the latest and the cut run gets a limit of at most 333.
            for (const ListingRun& run : runs_of(listings[at], whole.inputs, run_machine(assembly, whole).executed))
                if (auto difference = run_difference(run_machine(assembly, run), run_forms(ours, run)); !difference.empty())
                    return fail(listings[at] + difference);
        }
    });
    EXPECT_EQ(failures, std::vector<std::string>{});
}

std::string repeated(std::string_view line, std::size_t count)
{
    std::string lines;
    for (std::size_t at = 0; at < count; ++at) lines += line;
    return lines;
}

// What the engine refuses, refused by the page alike with the same words:
// the compiler's error line, more lines than a segment holds, an image past
// the segment, a line no compiler writes, and nasm's errors among the
// compilers' lines.
TEST(FormsEngine, RefusesWhatTheEngineRefuses)
{
    // This instruction takes three bytes, hence the divisions by three. With segment_room a
    // multiple of three, the row that just fits is segment_room - 6 bytes of loads, 1 of PUSH, 3
    // for the store and 2 for A's word: segment_room exactly. A second PUSH makes it one byte
    // more.
    const std::string load = instr("MOV   AX,1");
    const std::vector<std::pair<std::string, std::string>> listings = {
        {"a compile error", instr("XOR   AX,AX") + token_expected("THEN")},
        {"more instructions than a segment holds", pushes(segment_room + 1)},
        // The image fills the segment from 100h, code and data words.
        {"an image that just fits", repeated(load, segment_room / 3 - 2) + pushes(1) + instr("MOV   [A],AX")},
        {"an image a byte past the segment", repeated(load, segment_room / 3 - 2) + pushes(2) + instr("MOV   [A],AX")},
        {"code up to FFFFh", repeated(load, segment_room / 3 - 1) + pushes(2)},
        {"code to the segment's end", repeated(load, segment_room / 3)},
        {"a line no compiler writes", instr("XOR   AX,AX") + instr("NOP")},
        {"a label never defined", instr("JMP   L3") + label("L1")},
        {"a label defined again elsewhere", label("L1") + instr("PUSH  AX") + label("L1")},
        {"a label defined again in its place", label("L1") + label("L1") + instr("JMP   L1")},
        {"both label errors", label("L1") + instr("JNZ   L9") + label("L1")},
    };
    for (const auto& [name, listing] : listings) {
        // Ten steps are enough here, since what matters is whether both sides refuse and with
        // which words; the rows that are accepted need not run to an end.
        const ListingRun run{.listing = listing, .inputs = {}, .max_steps = 10, .max_trace_steps = 10};
        FormsMachine page;
        const RunResult expected = run_listing(run);
        EXPECT_EQ(run_difference(expected, run_listing_on(page, run)), "") << name << ": " << expected.message;
    }
}

}  // namespace

namespace {

// The page's .COM program is asmrun --com's, byte for byte, or refused alike.
TEST(FormsEngine, MakesTheComProgramAsmrunMakes)
{
    std::vector<std::pair<std::string, ListingRun>> runs;
    // Binding the loop to a member of the temporary Corpus keeps the whole Corpus alive until the
    // loop ends.
    for (const auto& [name, listing] : test_corpus().listings) {
        // The size before the push is the row's own index, so each listing gets a different seed.
        Rng rng{runs.size()};
        runs.push_back({name, {.listing = listing, .inputs = random_inputs(rng, variables_of(split_lines(listing)))}});
    }
    for (const GeneratedListing& generated : generated_listings(7'000'000, scaled(200)))
        runs.push_back({"seed " + std::to_string(generated.seed), {.listing = generated.listing, .inputs = generated.inputs}});
    // Picked by position: 5 is JNZ 128 forward and 3 is JMP 129 back, so a case inserted before
    // them changes this row. The first ends with L1 and the second begins with it, so both
    // definitions fall on the same offset.
    runs.push_back({"jumps at the limits", {.listing = jump_cases()[5].listing + jump_cases()[3].listing + exit_sequence(), .inputs = {}}});
    runs.push_back({"a label never defined", {.listing = instr("JMP   L3"), .inputs = {}}});
    // The loads alone take 600 bytes less than segment_room, so only what the .COM program holds
    // besides the listing can carry it past the segment.
    runs.push_back({"past the segment", {.listing = repeated(instr("MOV   AX,1"), segment_room / 3 - 200), .inputs = {}}});
    std::mutex failures_lock;
    std::vector<std::string> failures;
    share_work(runs.size(), helpers(), [&](std::size_t at) {
        const auto& [name, run] = runs[at];
        const ComBuild expected = build_com_program(run);
        const auto got = forms_com_program(run);
        std::string difference;
        // A refusal has to match in outcome and message. If just one side refuses, that is a
        // difference in either direction, and std::get below is reached only when both made a
        // program.
        if (expected.refusal) {
            const auto* refusal = std::get_if<ListingRefusal>(&got);
            if (!refusal || refusal->outcome != expected.refusal->outcome || refusal->message != expected.refusal->message)
                difference = "not refused as \"" + expected.refusal->message + "\"";
        } else if (const auto* refusal = std::get_if<ListingRefusal>(&got)) {
            difference = "refused: " + refusal->message;
        } else if (std::get<std::string>(got) != expected.program) {
            difference = "other bytes";
        }
        if (!difference.empty()) {
            const std::lock_guard lock{failures_lock};
            failures.push_back(name + ": " + difference);
        }
    });
    EXPECT_EQ(failures, std::vector<std::string>{});
}

}  // namespace
