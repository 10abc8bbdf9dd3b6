// The map and the stop from one traced run against those found by
// compiling prefixes of the source, source line by source line, on every
// shipped example and a table of programs. Where the two differ, the row
// names the source lines and says why.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "compile_trace.h"
#include "listing_map_by_prefixes.h"
#include "run_program.h"

namespace {

struct Comparison {
    std::string name;
    std::string compiler;
    std::string source;
    std::map<int, std::string> differing;  // source line -> why the methods differ there
    bool same_stop = true;
};

CompilerOutput normal_output(const std::string& compiler, std::string_view source)
{
    const ProgramRun run = run_program(compiler_path(compiler), source);
    return read_compiler_output(run.output, run.status);
}

ListingMap traced_map(const Comparison& row, const CompilerOutput& whole)
{
    RunSetup setup;
    setup.capture_trace = true;
    const ProgramRun run = run_program(trace_variant_path(row.compiler), row.source, setup);
    TraceReader reader(0);
    reader.take(run.trace);
    return map_from_trace(row.source, whole, reader.finish());
}

ListingMap prefix_map(const Comparison& row, const CompilerOutput& whole)
{
    return map_listing(
        row.source, whole, [&](std::string_view prefix) { return normal_output(row.compiler, prefix); },
        [](std::size_t count, const std::function<void(std::size_t)>& job) {
            for (std::size_t at = 0; at < count; ++at) job(at);
        });
}

std::string describe(const SourceLineCode& line)
{
    return "listing lines " + std::to_string(line.first_listing_line) + " +" + std::to_string(line.count);
}

void PrintTo(const Comparison& row, std::ostream* os)
{
    *os << row.compiler << "/" << row.name;
}

class MapMethods : public testing::TestWithParam<Comparison> {};

TEST_P(MapMethods, AgreeButWhereTheRowSaysWhy)
{
    const Comparison& row = GetParam();
    const CompilerOutput whole = normal_output(row.compiler, row.source);
    const ListingMap traced = traced_map(row, whole);
    const ListingMap prefixes = prefix_map(row, whole);
    ASSERT_EQ(traced.lines.size(), prefixes.lines.size());
    for (std::size_t at = 0; at < traced.lines.size(); ++at) {
        const int line = static_cast<int>(at) + 1;
        const bool same = traced.lines[at].first_listing_line == prefixes.lines[at].first_listing_line &&
                          traced.lines[at].count == prefixes.lines[at].count;
        EXPECT_EQ(same, !row.differing.contains(line))
            << "source line " << line << ": traced " << describe(traced.lines[at]) << ", by prefixes "
            << describe(prefixes.lines[at]);
    }
    ASSERT_EQ(traced.stopped_at.has_value(), prefixes.stopped_at.has_value());
    if (traced.stopped_at) {
        const bool same = traced.stopped_at->offset == prefixes.stopped_at->offset &&
                          traced.stopped_at->at_end == prefixes.stopped_at->at_end;
        EXPECT_EQ(same, row.same_stop) << "traced stop at " << traced.stopped_at->offset << ", by prefixes at "
                                       << prefixes.stopped_at->offset;
    }
}

std::string example(const std::string& name)
{
    std::ifstream in(std::string{EXAMPLES_FOLDER} + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<Comparison> comparisons()
{
    std::vector<Comparison> rows;
    for (const char* name : {"countdown", "classify", "sum", "factorial", "gcd"})
        rows.push_back({name, "progcomp", example(std::string{name} + ".pas"), {}});
    rows.push_back({"frame", "spacedcomp", example("frame.txt"), {}});
    rows.push_back({"parabola", "barecomp", example("parabola.txt"), {}});
    // The load of a and the PUSH for "-" are both written with "-" as the
    // lookahead; the trace gives both to a, the last character read before
    // it, while a prefix cut before "-" already writes the load alone.
    const std::string push_for_minus = "the PUSH for \"-\" goes with a, read before the lookahead \"-\"";
    rows.push_back({"OperatorOnTheNextLine", "spacedcomp", "y := a\n  - b", {{1, push_for_minus}, {2, push_for_minus}}});
    rows.push_back({"MissingSemicolon", "progcomp", "BEGIN\n  x := 1\n  y := 2;\nEND.\n", {}});
    rows.push_back({"EndWithoutPeriod", "progcomp", "BEGIN\n  x := 1;\nEND\n", {}});
    // The compiler skips the blanks after a word before it looks at the
    // word: it had read the x when it found BEGN wrong. A prefix cannot
    // see that, and marks the line end after BEGN.
    rows.push_back({"WrongWordForBegin", "progcomp", "PROGRAM p;\nBEGN\n  x := 1;\nEND.\n", {}, false});
    rows.push_back({"TooDeep", "spacedcomp", "a :=\n" + std::string(240, '(') + "\n1", {}});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(ExamplesAndPrograms, MapMethods, testing::ValuesIn(comparisons()),
                         [](const auto& row) { return row.param.name; });

}  // namespace
