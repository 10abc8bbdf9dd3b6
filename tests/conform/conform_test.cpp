// onepass conform as its users run it: against our own compilers, and
// against our compiler with one fault planted at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "files.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;

// The time limit covers a whole kit run, which starts the tested compiler once or more for each
// case.
ProgramRun conform(std::vector<std::string> arguments)
{
    RunSetup setup;
    setup.time_limit = std::chrono::minutes{3};
    setup.arguments = {"conform"};
    setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
    return run_program(ONEPASS_PATH, "", setup);
}

// Puts the kit's options first, then "--", then the command under test: the wrapper, the fault it
// plants and the real compiler it is given. The options passed in must not hold a "--" of their
// own, since what follows it belongs to the command.
std::vector<std::string> against_fault(std::vector<std::string> options, const std::string& fault,
                                       const std::string& mark = "")
{
    options.insert(options.end(), {"--jobs", "4", "--", PLANTED_FAULT, fault, compiler_path("progcomp")});
    // The mark goes last, into the wrapper's own arguments, where any_process_carries can find it
    // while the wrapper runs. An empty one is left out and not passed as an empty word.
    if (!mark.empty()) options.push_back(mark);
    return options;
}

// The kind and size of the first failure reported, the smallest.
struct FirstFailure {
    std::string kind;
    // In bytes: the kept source file is held to the same number.
    std::size_t size = 0;
    std::string report;   // its lines
};

// Reads a report of the form "FAIL name (kind): ... source, 20 ...", which runs to the next blank
// line. Output without "FAIL " gives an empty kind and size 0. Once "FAIL " is there, the other
// marks are expected to follow it.
FirstFailure first_failure(const std::string& output)
{
    const std::size_t start = output.find("FAIL ");
    if (start == std::string::npos) return {};
    const std::size_t kind = output.find(" (", start) + 2;
    // The 8 steps over "source, " so that stoul starts at the first digit; it ignores the text
    // after the number.
    const std::size_t size = output.find("source, ", start) + 8;
    return {output.substr(kind, output.find("): ", kind) - kind), std::stoul(output.substr(size)),
            output.substr(start, output.find("\n\n", start) - start)};
}

TEST(OwnCompilers, EveryCasePassesInBothModes)
{
    for (const std::string program : {"progcomp", "spacedcomp", "barecomp"}) {
        for (const bool by_meaning : {false, true}) {
            SCOPED_TRACE(program + (by_meaning ? " by meaning" : " byte for byte"));
            std::vector<std::string> options{"--as", program, "--count", "60", "--jobs", "4"};
            if (by_meaning) options.push_back("--by-meaning");
            options.insert(options.end(), {"--", compiler_path(program)});
            const ProgramRun run = conform(options);
            EXPECT_EQ(run.status, 0) << run.output << run.errors;
            // The tables and depth rows come before the 60 generated cases.
            const std::size_t summary = run.output.rfind('\n', run.output.size() - 2) + 1;
            // The search starts before the closing newline, so it finds the start of the last
            // line, which opens with the number passed. The 60 generated cases cannot reach 100 by
            // themselves, so this also shows that the fixed rows ran.
            EXPECT_GT(std::stoul(run.output.substr(summary)), 100u) << run.output;
            EXPECT_TRUE(run.output.ends_with(" passed, 0 failed\n")) << run.output;
        }
    }
}

// A generated case is made when it is taken, not all of them first.
TEST(OwnCompilers, OneCaseOfAHundredMillionStartsAtOnce)
{
    RunSetup setup;
    // Much shorter than the limit in conform(), so that making the cases ahead of the wanted one
    // would overrun it.
    setup.time_limit = std::chrono::seconds{20};
    setup.arguments = {"conform", "--as", "progcomp", "--count", "100000000", "--case", "generated/99999999", "--",
                       compiler_path("progcomp")};
    const ProgramRun run = run_program(ONEPASS_PATH, "", setup);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_TRUE(run.output.starts_with("onepass conform: 1 cases against our progcomp")) << run.output;
    EXPECT_TRUE(run.output.ends_with("1 passed, 0 failed\n")) << run.output;
}

// One fault, the options that bring it out and what the kit must report for it. The fault's name
// goes to the wrapper and also names the test, so it must be letters, digits and underscores.
struct PlantedFault {
    std::string fault;
    std::vector<std::string> cases;
    // The word the report puts in brackets after the case's name.
    std::string kind;
    std::size_t smallest;   // the size it shrinks to at most
};

// A row names one case known to meet its fault, or runs the fixed cases with some generated ones.
// The sizes are upper bounds, so a better shrinker keeps the rows passing.
const std::vector<PlantedFault> planted_faults = {
    {"drop_cr", {"--count", "30", "--shrink", "3"}, "output", 20},
    {"jmp_for_while_jnz", {"--case", "table/while"}, "output", 20},
    {"blank_after_comma", {"--case", "table/assignment"}, "output", 20},
    {"crash_on_parenthesis", {"--count", "30", "--shrink", "3"}, "crash", 1},
    // Every source past 100 bytes hangs: 101 is as small as it gets.
    {"hang_past_100_bytes", {"--count", "40", "--case", "generated/32", "--timeout", "1"}, "time-out", 101},
    {"write_100_mb", {"--case", "table/assignment"}, "over-output", 20},
    {"blanks_for_tab", {"--count", "30", "--shrink", "3"}, "output", 20},
};

// gtest finds this by the argument's type and prints the fault's name in its messages instead of
// the raw bytes of the row.
void PrintTo(const PlantedFault& row, std::ostream* os)
{
    *os << row.fault;
}

class Planted : public testing::TestWithParam<PlantedFault> {};

TEST_P(Planted, ByteModeFindsClassifiesAndShrinksIt)
{
    const PlantedFault& row = GetParam();
    std::vector<std::string> options{"--as", "progcomp"};
    options.insert(options.end(), row.cases.begin(), row.cases.end());
    const ProgramRun run = conform(against_fault(options, row.fault));
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    const FirstFailure failure = first_failure(run.output);
    EXPECT_EQ(failure.kind, row.kind) << run.output;
    EXPECT_LE(failure.size, row.smallest) << run.output;
    // The upper bound alone would accept a source too short to hang. With both bounds the size
    // must be exactly 101.
    if (row.kind == "time-out") {
        EXPECT_GT(failure.size, 100u) << run.output;
    }
}

TEST_P(Planted, MeaningModeFailsAllButTheLayout)
{
    const PlantedFault& row = GetParam();
    std::vector<std::string> options{"--as", "progcomp", "--by-meaning", "--shrink", "0"};
    options.insert(options.end(), row.cases.begin(), row.cases.end());
    const ProgramRun run = conform(against_fault(options, row.fault));
    // Blanks in place of tabs change nothing but the layout, so that row must pass when listings
    // are compared by meaning. The others must still fail, drop_cr and blank_after_comma among
    // them.
    EXPECT_EQ(run.status, row.fault == "blanks_for_tab" ? 0 : 1) << run.output << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Faults, Planted, testing::ValuesIn(planted_faults),
                         [](const testing::TestParamInfo<PlantedFault>& row) { return row.param.fault; });

TEST(Report, ShowsTheFirstDifferenceEscapedAndTheLinesAroundIt)
{
    const ProgramRun run = conform(against_fault({"--as", "progcomp", "--case", "table/while"}, "jmp_for_while_jnz"));
    const FirstFailure failure = first_failure(run.output);
    // JNZ and JMP share their J, so the first differing bytes are N and M, and both quotes begin
    // there and not at the start of the line.
    EXPECT_NE(failure.report.find("first difference at byte 55: ours \"NZ   L2\\r\\n\\tJMP   L1\\r\\nL2:\\r\"..., "
                                  "yours \"MP   L2\\r\\n\\tJMP   L1\\r\\nL2:\\r\"..."),
              std::string::npos)
        << failure.report;
    // Around the difference, a line both listings share is indented, our line has a minus and the
    // learner's a plus.
    EXPECT_NE(failure.report.find("      \"\\tOR    AX,AX\\r\\n\"\n    - \"\\tJNZ   L2\\r\\n\"\n"), std::string::npos)
        << failure.report;
    EXPECT_NE(failure.report.find("    + \"\\tJMP   L2\\r\\n\"\n"), std::string::npos) << failure.report;
    EXPECT_TRUE(run.output.ends_with("0 passed, 1 failed\n")) << run.output;
}

TEST(Report, KeepsTheShrunkCaseAndWritesJunit)
{
    const ScratchFolder scratch;
    const fs::path& folder = scratch.path();
    const std::string junit = (folder / "report.xml").string();
    const ProgramRun run = conform(against_fault(
        {"--as", "progcomp", "--case", "table/assignment", "--keep", (folder / "kept").string(), "--junit", junit},
        "blank_after_comma"));
    EXPECT_EQ(run.status, 1) << run.output << run.errors;

    // The slash in the case's name becomes a dash, so the files lie directly in the kept folder.
    const std::string source = file_bytes(folder / "kept" / "table-assignment.source");
    EXPECT_EQ(first_failure(run.output).size, source.size());
    // The expected and received files are checked by running both compilers again on the kept
    // source. That proves the three files belong to the same shrunk case, not to the case as it
    // was before shrinking.
    EXPECT_EQ(file_bytes(folder / "kept" / "table-assignment.expected"),
              run_program(compiler_path("progcomp"), source).output);
    RunSetup fault;
    fault.arguments = {"blank_after_comma", compiler_path("progcomp")};
    EXPECT_EQ(file_bytes(folder / "kept" / "table-assignment.got"), run_program(PLANTED_FAULT, source, fault).output);

    const std::string xml = file_bytes(junit);
    // The text searched for ends before the tag does, so further attributes may follow.
    EXPECT_NE(xml.find("<testsuite name=\"onepass conform progcomp\" tests=\"1\" failures=\"1\""), std::string::npos)
        << xml;
    // The case's name is split at the slash: "table" ends the class name and "assignment" is the
    // test's name.
    EXPECT_NE(xml.find("<testcase classname=\"onepass conform progcomp.table\" name=\"assignment\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<failure type=\"output\""), std::string::npos) << xml;
}

// Counts matches that do not overlap. The piece must not be empty: the search would then find it
// at the same place without end.
std::size_t count_of(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at += piece.size()) ++count;
    return count;
}

TEST(Groups, OneCauseIsOneReportWithItsCountTableRowsFirst)
{
    const ProgramRun run = conform(against_fault({"--as", "progcomp", "--count", "60"}, "pop_cx"));
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    // Many cases fail, but they share a cause, so one of them is reported in full.
    EXPECT_EQ(count_of(run.output, "FAIL "), 1u) << run.output;
    EXPECT_TRUE(run.output.find("FAIL table/") != std::string::npos) << run.output;
    // The 9 is the length of " passed, ", which puts the position on the failed count. The last
    // match is taken because the summary closes the output.
    const std::size_t failed_at = run.output.rfind(" passed, ") + 9;
    const std::size_t failed = std::stoul(run.output.substr(failed_at));
    EXPECT_GT(failed, 20u) << run.output;
    // The case shown in full is not among the "more", hence one less than the total. The list of
    // the others opens with table rows too.
    EXPECT_NE(run.output.find("  " + std::to_string(failed - 1) + " more fail this way: table/"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("    - \"\\tPOP   BX\\r\\n\"\n"), std::string::npos) << run.output;
    // The 21 and 5 are the numbers of depth and stream cases, so adding or removing such a row
    // means changing this text.
    EXPECT_NE(run.output.find(" failed in 1 group\ndepth: 21 cases, 0 failed\nstream: 5 cases, 0 failed\ngenerated: 60 cases, "), std::string::npos)
        << run.output;
}

// A row too deep for the learner's smaller stack shrinks by whole levels,
// to the first depth that stops, and shows where it stood before.
TEST(Groups, DepthRowShrinksByLevelsKeepingItsShape)
{
    const ProgramRun run = conform(against_fault({"--as", "progcomp", "--case", "depth/ifs/46"}, "stop_past_20_ifs"));
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    std::string ifs;
    // The fault spares 20 levels, so 21 is the smallest depth that still fails.
    for (int level = 0; level < 21; ++level) ifs += "IF a THEN ";
    // At 46 levels the source is 6 + 46 * 10 + 11 = 477 bytes: "BEGIN ", ten for each IF, and the
    // ending with its newline. Shrinking takes out whole levels and leaves the rest as it was.
    EXPECT_NE(run.output.find("(shrunk from 477): \"BEGIN " + ifs +
                              "x:=1; END.\\n\"\n  nesting 21 levels deep (shrunk from 46)\n"),
              std::string::npos)
        << run.output;
    // This line tells where the unshrunk case differed: our listing goes on with a load at the
    // place where the learner's has already stopped.
    EXPECT_NE(run.output.find("  before shrinking: line 2, ours \"\\tMOV   AX,[A]\\r\\n\", yours \"Runtime error 202 at "
                              "0000:0000.\\r\\n\"\n"),
              std::string::npos)
        << run.output;
}

// The wrapper then reads its input without looking for a failed read, and
// writes without looking for a failed write, as a careless learner's
// compiler does.
TEST(StreamRows, ACompilerIgnoringFailedStreamsFailsEachWithOurStatus)
{
    const std::vector<std::pair<std::string, int>> rows = {
        {"input_closed", 9}, {"input_directory", 21}, {"input_break", 255}, {"output_full_device", 28},
        {"output_closed", 9}};
    for (const auto& [row, status] : rows) {
        SCOPED_TRACE(row);
        const ProgramRun run =
            conform(against_fault({"--as", "progcomp", "--case", "stream/" + row}, "ignore_streams"));
        EXPECT_EQ(run.status, 1) << run.output << run.errors;
        // The bracket after the name makes sure that this very row failed and not one whose name
        // merely begins the same.
        EXPECT_NE(run.output.find("FAIL stream/" + row + " ("), std::string::npos) << run.output;
        // What stands after "yours" is left open, because the test fixes our status and not how
        // the careless compiler ends.
        EXPECT_NE(run.output.find(": ours ends with status " + std::to_string(status) + ", yours "), std::string::npos)
            << run.output;
    }
}

TEST(StopLocation, LeftToTheCompilerUnlessAskedButTheNumberCounts)
{
    // At this depth our own compiler stops as well, so there is a location on each side to
    // compare.
    const std::vector<std::string> deeper = {"--as", "progcomp", "--case", "depth/ifs/48", "--shrink", "0"};
    for (const bool by_meaning : {false, true}) {
        SCOPED_TRACE(by_meaning ? "by meaning" : "byte for byte");
        std::vector<std::string> options = deeper;
        if (by_meaning) options.push_back("--by-meaning");
        const ProgramRun passes = conform(against_fault(options, "other_stop_location"));
        EXPECT_EQ(passes.status, 0) << passes.output << passes.errors;
        // The case passes, but the difference has to be told. The match ends at the opening quote
        // of our location, so that the test does not depend on its value.
        EXPECT_NE(passes.output.find("note: 1 passing cases stop at another location than ours, which is left to each "
                                     "compiler and compared only with --stop-location: depth/ifs/48 yours "
                                     "\"0000:0000\", ours \""),
                  std::string::npos)
            << passes.output;

        // The same case with the location now compared: the difference becomes a failure, and the
        // note about leaving it out must be gone.
        options.push_back("--stop-location");
        const ProgramRun asked = conform(against_fault(options, "other_stop_location"));
        EXPECT_EQ(asked.status, 1) << asked.output << asked.errors;
        EXPECT_EQ(asked.output.find("note: "), std::string::npos) << asked.output;

        // The stop's number is compared without being asked for: this command has no
        // --stop-location and must still fail.
        const ProgramRun other_number = conform(against_fault(deeper, "other_stop_number"));
        EXPECT_EQ(other_number.status, 1) << other_number.output << other_number.errors;
    }
}

// Every byte the learner's compiler wrote reaches the reports escaped, and
// nothing after it is lost.
TEST(Report, EscapesWhatTheLearnerWroteInEveryReport)
{
    // The process number keeps test processes that run at the same time out of each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("conform-escape-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string junit = (folder / "report.xml").string();
    const ProgramRun run = conform(against_fault(
        {"--as", "progcomp", "--by-meaning", "--case", "table/assignment", "--junit", junit}, "control_bytes_in_error"));
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    // The doubled backslashes stand for the escapes as a reader sees them, such as \x00 in four
    // plain characters. In the printed report the marks <, > and & stay as they are.
    const std::string message = "error 'bad\\x00\\x1b<]]>&\\x7f\\xff.', ours no error";
    EXPECT_NE(run.output.find("(error message): " + message + "\n"), std::string::npos) << run.output;
    EXPECT_TRUE(run.output.ends_with("0 passed, 1 failed\n")) << run.output;

    const std::string xml = file_bytes(junit);
    // The XML report needs a second step after the escapes: <, > and & become entities, or the
    // message would be read as markup.
    EXPECT_NE(xml.find("error 'bad\\x00\\x1b&lt;]]&gt;&amp;\\x7f\\xff.', ours no error"), std::string::npos) << xml;
    // XML 1.0 allows no control characters below 32 but tab, newline and carriage return. The test
    // also wants nothing from 127 up, and the cast makes 0xff count as 255 and not as -1 where
    // char is signed.
    EXPECT_TRUE(std::ranges::none_of(xml, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 32 && c != '\n' && c != '\t' && c != '\r') || byte >= 127;
    })) << xml;
    // The closing tag shows that the zero byte in the message did not cut the file short.
    EXPECT_TRUE(xml.ends_with("</testsuites>\n")) << xml;
    // The checks above are EXPECT and not ASSERT, so a failed one still lets the test reach this
    // removal.
    fs::remove_all(folder);
}

// Empty for a process that ends while it is read: the read then fails.
std::string command_line_of(const fs::path& process)
{
    std::string text;
    const int file = open((process / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return text;
    char block[4096];
    // Linux separates the arguments in cmdline with zero bytes, so the text is added by length and
    // not as a C string. The loop ends at the end of the file or at a failed read.
    for (ssize_t got; (got = read(file, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(got));
    close(file);
    return text;
}

// The mark must be a word from a command line. The test holds it in memory and not among its own
// arguments, so it does not find itself.
bool any_process_carries(const std::string& mark)
{
    // With an error code given, a /proc that cannot be opened makes an empty walk instead of
    // throwing, and the answer is then false.
    std::error_code gone;
    for (const auto& entry : fs::directory_iterator{"/proc", gone}) {
        const std::string name = entry.path().filename().string();
        // Processes are the entries named by digits alone; others such as "self" or "meminfo" are
        // passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (command_line_of(entry.path()).find(mark) != std::string::npos) return true;
    }
    return false;
}

TEST(HostileCommand, NothingItStartsOutlivesTheRun)
{
    // With the process number in it, the mark cannot be met in what another test process started.
    const std::string mark = "conform-mark-" + std::to_string(getpid());
    const ProgramRun run = conform(against_fault(
        {"--as", "progcomp", "--count", "40", "--case", "generated/32", "--timeout", "0.5", "--shrink", "0"},
        "hang_past_100_bytes", mark));
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_EQ(first_failure(run.output).kind, "time-out") << run.output;
    // Looked for after the kit has ended, so a wrapper still hanging now has outlived its
    // time-out.
    EXPECT_FALSE(any_process_carries(mark));
}

// A compiler that leaves a sleeper behind in a session of its own, found by
// its unique duration.
class EscapingCompiler {
public:
    // The words begin with "--" and so must come after all of the kit's options. The shell is
    // named as the program, so the script needs no execute permission.
    std::vector<std::string> command(const std::string& mode = "") const
    {
        std::vector<std::string> words{"--", "/bin/sh", ESCAPING_COMPILER, compiler_path("progcomp"), mark};
        if (!mode.empty()) words.push_back(mode);
        return words;
    }

    // For process 4321 this is "600.4321": one word that serves as a duration of ten minutes, far
    // longer than the waits in these tests, and as a mark to search for.
    const std::string mark = "600." + std::to_string(getpid());
};

TEST(HostileCommand, NothingItStartsInASessionOfItsOwnOutlivesTheRun)
{
    const EscapingCompiler compiler;
    std::vector<std::string> options{"--as", "progcomp", "--count", "10", "--jobs", "4"};
    const std::vector<std::string> command = compiler.command();
    options.insert(options.end(), command.begin(), command.end());
    const ProgramRun run = conform(options);
    // The listings are right, so the cases pass although each run leaves a sleeper. A session of
    // its own also means another process group, so ending the compiler's group would not reach it.
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_TRUE(run.output.ends_with(" passed, 0 failed\n")) << run.output;
    EXPECT_FALSE(any_process_carries(compiler.mark));
}

TEST(HostileCommand, ABreakDuringTheRunsLeavesNothingBehind)
{
    const EscapingCompiler compiler;
    // The 60 seconds are longer than the waits of 20 below, so the sleepers' end must come from
    // the break and not from the time-out.
    std::vector<std::string> arguments{"conform", "--as", "progcomp", "--count", "10", "--jobs", "4", "--timeout", "60"};
    const std::vector<std::string> command = compiler.command("hang");
    arguments.insert(arguments.end(), command.begin(), command.end());
    const int input = anonymous_file(), output = anonymous_file(), errors = anonymous_file();
    // Started directly and not through conform(), which returns after the run has ended: the test
    // needs the process number while the kit is still at work.
    const pid_t onepass = start_program(ONEPASS_PATH, arguments, input, output, errors);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds{20};
    // The first sleeper shows that the runs are under way; a break sent earlier would find nothing
    // to clean up. The deadline keeps the test from waiting for ever if none appears.
    while (!any_process_carries(compiler.mark) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
    // Each of the four runs has had the time to start its sleeper.
    std::this_thread::sleep_for(std::chrono::milliseconds{300});
    // The signal goes to the kit's process alone, not to a group as a key press in a terminal
    // would, so the compilers have to be ended by the kit itself.
    kill(onepass, SIGINT);
    const ProgramRun run = await_program(onepass, std::chrono::seconds{20}, output, errors);
    for (const int fd : {input, output, errors}) close(fd);
    // The kit must die of the signal once it has cleaned up, not leave with an ordinary status, so
    // that its caller can tell a break from a finished run.
    EXPECT_EQ(run.signal, SIGINT) << run.output << run.errors;
    EXPECT_FALSE(any_process_carries(compiler.mark));
}

struct Refusal {
    std::vector<std::string> arguments;
    // Without the "onepass conform: " in front and the newline behind, which the check adds.
    std::string message;
    bool usage_follows;   // a refused command line is followed by the usage
};

TEST(Usage, RefusalsEndWithStatusTwoAndSayWhy)
{
    // Run first because its output is the usage that the refusals below must repeat word for word.
    const ProgramRun help = conform({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.output.starts_with("usage: onepass conform --as PROGRAM")) << help.output;
    EXPECT_NE(help.output.find("--by-meaning"), std::string::npos) << "the kit's own usage: " << help.output;
    EXPECT_EQ(help.errors, "");

    // The last two rows are well-formed command lines that fail later, at finding the case or
    // starting the command, so no usage follows. The row for table/none gives no count, and the
    // message names the 2000 used instead.
    const std::vector<Refusal> refusals = {
        {{"--", "cat"}, "--as PROGRAM is needed", true},
        {{"--as", "pascal", "--", "cat"}, "--as takes progcomp, spacedcomp or barecomp, not pascal", true},
        {{"--as", "progcomp"}, "the COMMAND to test is needed after --", true},
        {{"--as", "progcomp", "cat"}, "unexpected cat: the COMMAND follows --", true},
        {{"--as", "progcomp", "--seed"}, "option --seed needs a value", true},
        {{"--as", "progcomp", "--frob", "1", "--", "cat"}, "unknown option --frob", true},
        {{"--as", "progcomp", "--count", "many", "--", "cat"}, "option --count takes a count", true},
        {{"--as=progcomp", "--count=-1", "--", "cat"}, "option --count takes a count", true},
        {{"--as", "progcomp", "--seed", "x", "--", "cat"}, "option --seed takes a number", true},
        {{"--as", "progcomp", "--timeout", "0", "--", "cat"}, "option --timeout takes a number of seconds", true},
        {{"--as", "progcomp", "--max-output", "1k", "--", "cat"}, "option --max-output takes a number of bytes", true},
        {{"--as", "progcomp", "--jobs", "0", "--", "cat"}, "option --jobs takes a count of one or more", true},
        {{"--as", "progcomp", "--shrink", "all", "--", "cat"}, "option --shrink takes a count", true},
        {{"--as", "progcomp", "--case", "table/none", "--", "cat"}, "no case is named table/none (with --count 2000)", false},
        {{"--as", "progcomp", "--", "/nonexistent/compiler"}, "cannot start /nonexistent/compiler: No such file or directory", false},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.message);
        const ProgramRun run = conform(refusal.arguments);
        // Status 2 keeps a refusal apart from 1, which means that cases failed.
        EXPECT_EQ(run.status, 2);
        // The whole error text is compared, so an extra line fails the test as much as a missing
        // one.
        EXPECT_EQ(run.errors, "onepass conform: " + refusal.message + "\n" + (refusal.usage_follows ? help.output : ""));
    }
}

}  // namespace
