// The trace variants write on standard output what the normal programs
// write, byte for byte, and end with the same status; their trace agrees
// with what they wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "byte_difference.h"
#include "cases.h"
#include "depth_rows.h"
#include "input_variants.h"
#include "language_generator.h"
#include "listing_bytes.h"
#include "parallel_faults.h"
#include "run_program.h"

namespace {

// One run to compare: the compiler's name, which selects both the normal program and its trace
// variant, and the bytes fed to each.
struct Input {
    std::string program;
    std::string bytes;
};

ProgramRun traced_run(const std::string& program, const std::string& input)
{
    RunSetup setup;
    setup.capture_trace = true;
    return run_program(trace_variant_path(program), input, setup);
}

// The newlines are dropped and a final newline adds no empty line, so "a\nb\n" gives two lines and
// back() is the last event written.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream{text};
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The trace opens with its version, has a line event for every listing
// line but a stop message, and closes with the exit status.
std::string trace_fault(const ProgramRun& run)
{
    const std::vector<std::string> events = lines_of(run.trace);
    // The empty test comes first because front() and back() need at least one line.
    if (events.empty() || events.front() != "onepass-trace 1") return "the trace lacks its first line";
    if (!events.back().starts_with("exit " + std::to_string(run.status) + " "))
        return "the trace ends with \"" + events.back() + "\"";
    const auto lines = std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("l "); });
    // A runtime stop message ends in a newline of its own but has no "l" event, so one newline is
    // taken off the count for such a run. A run with status 0 is never looked at for a stop.
    const bool stopped = run.status != 0 && ends_with_runtime_stop(run.output, run.status);
    const auto listing_lines = std::count(run.output.begin(), run.output.end(), '\n') - (stopped ? 1 : 0);
    if (lines != listing_lines)
        return std::to_string(lines) + " line events for " + std::to_string(listing_lines) + " listing lines";
    return "";
}

// Gives the first fault found, or an empty string when the runs agree. The trace is judged last,
// once output and status are known to equal the normal program's, so its line and exit events are
// held against the right listing.
std::string difference(const Input& input)
{
    const ProgramRun normal = run_program(compiler_path(input.program), input.bytes);
    const ProgramRun traced = traced_run(input.program, input.bytes);
    std::string fault;
    if (traced.output != normal.output) fault = "output: " + describe_difference(normal.output, traced.output);
    else if (traced.status != normal.status)
        fault = "status " + std::to_string(traced.status) + " for " + std::to_string(normal.status);
    else if (!traced.errors.empty()) fault = "standard error: " + traced.errors;
    else fault = trace_fault(traced);
    return fault.empty() ? fault : input.program + ": " + fault + "\n  input: " + c_escaped(input.bytes.substr(0, 300));
}

// Each job starts two processes and reads only its own element of the inputs, which stay unchanged
// until all are done; the faults come back together in one report.
void expect_same_runs(const std::vector<Input>& inputs)
{
    const Faults faults = parallel_faults(inputs.size(), [&](std::size_t at) { return difference(inputs[at]); });
    EXPECT_EQ(faults.count, 0u) << faults_report(faults);
}

TEST(TraceVariants, MatchEveryTableRow)
{
    std::vector<Input> inputs;
    for (const auto& table : {assignment_cases(), program_cases()})
        for (const ProgramCase& row : table) inputs.push_back({row.program, row.input});
    expect_same_runs(inputs);
}

// Each row gives two inputs, the deepest nesting that still fits and one level more, so both a
// finished run and a stopped one are compared.
TEST(TraceVariants, MatchEveryDepthRowAtAndPastItsLimit)
{
    std::vector<Input> inputs;
    for (const DepthRow& row : depth_rows())
        for (const int depth : {row.deepest, row.deepest + 1}) inputs.push_back({row.compiler, row.input(depth)});
    expect_same_runs(inputs);
}

TEST(TraceVariants, MatchGeneratedInputsWholeAndDamaged)
{
    std::vector<Input> inputs;
    // The seed fixes every draw, so a failing input comes back on the next run. All draws share
    // one generator, and adding or reordering one changes the inputs after it. Even seeds keep the
    // three texts whole and odd seeds damage them; the nested program is never damaged, its first
    // argument going from 0 to 59 and round again. That makes 600 inputs.
    for (std::uint64_t seed = 0; seed < 150; ++seed) {
        Rng rng{7'000'000 + seed};
        const std::string spaced = random_assignment(rng, Spacing::blanks);
        const std::string bare = random_assignment(rng, Spacing::none);
        const std::string program = random_program(rng);
        inputs.push_back({"spacedcomp", seed % 2 == 0 ? spaced : corrupted(rng, spaced)});
        inputs.push_back({"barecomp", seed % 2 == 0 ? bare : corrupted(rng, bare)});
        inputs.push_back({"progcomp", seed % 2 == 0 ? program : corrupted(rng, program)});
        inputs.push_back({"progcomp", program_with_nested_statements(seed % 60, rng)});
    }
    expect_same_runs(inputs);
}

// The format, held on one small run: a byte read and its lookahead, the
// frames with the bytes of stack they leave in use, each listing line with
// the bytes read when it was written.
TEST(TraceVariants, ReportEachReadFrameAndLine)
{
    const ProgramRun run = traced_run("barecomp", "a:=1");
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> events = lines_of(run.trace);
    ASSERT_GE(events.size(), 6u);
    const std::vector<std::string> opening(events.begin(), events.begin() + 6);
    // Takes the routine's number from the trace instead of fixing it here: in "n 51 next_char" the
    // blank after the number is at 4, so two characters from position 2 give "51".
    const std::string next_char = opening[1].substr(2, opening[1].find(' ', 2) - 2);
    // 97 is the 'a' of the input. The sixth event is compared with itself, as its number is not
    // known here; the next check holds its ending.
    EXPECT_EQ(opening, (std::vector<std::string>{"onepass-trace 1", "n " + next_char + " next_char", "> " + next_char + " 8",
                                                 "r 97", "<", opening[5]}));
    EXPECT_TRUE(opening[5].ends_with(" compile_assignment")) << opening[5];
    // An event that is absent gives end(), which is less than nothing, so a missing left side
    // fails its comparison.
    const auto at = [&](const std::string& event) { return std::find(events.begin(), events.end(), event); };
    // 49 is '1', the fourth and last byte. The end is met after it, and both listing lines are
    // written only then, with 4 bytes read.
    EXPECT_LT(at("r 49"), at("e 4"));
    EXPECT_LT(at("e 4"), at("l 1 4"));
    EXPECT_LT(at("l 1 4"), at("l 2 4"));
    // Every frame entered is also left by the time the run ends.
    EXPECT_EQ(std::count(events.begin(), events.end(), "<"),
              std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("> "); }));
    EXPECT_EQ(events.back(), "exit 0 4");
}

TEST(TraceVariants, ReportTheFrameThatRanOutAndTheStop)
{
    const DepthRow row = depth_rows().front();
    const ProgramRun run = traced_run(row.compiler, row.input(row.deepest + 1));
    ASSERT_EQ(run.status, 202);
    const std::vector<std::string> events = lines_of(run.trace);
    ASSERT_GE(events.size(), 3u);
    // The last three events are the refused frame, the stop and the exit, in that order.
    EXPECT_TRUE(events[events.size() - 3].starts_with("! ")) << events[events.size() - 3];
    const std::string stop_message = run.output.substr(run.output.rfind("Runtime error"));
    // In "Runtime error 202 at 81C5:0040" the code is the 3 characters from 14 and the address the
    // 9 from 21, which gives "stop 202 81C5:0040".
    EXPECT_EQ("stop " + stop_message.substr(14, 3) + " " + stop_message.substr(21, 9), events[events.size() - 2]);
}

TEST(TraceVariants, RunUntracedWhenDescriptorThreeIsClosed)
{
    const ProgramRun normal = run_program(compiler_path("spacedcomp"), "a := b + 1");
    // This run does not ask for a trace, so descriptor 3 is closed in the child; the variant must
    // still do its whole work and only complain on standard error.
    const ProgramRun untraced = run_program(trace_variant_path("spacedcomp"), "a := b + 1");
    EXPECT_EQ(untraced.output, normal.output);
    EXPECT_EQ(untraced.status, normal.status);
    EXPECT_EQ(untraced.errors, "trace: descriptor 3 is not open; no trace is written\n");
}

}  // namespace
