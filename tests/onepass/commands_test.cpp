// onepass's subcommands as a user runs them: what each writes, its exit
// statuses, and the diagnostics' colour on a terminal and off it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "byte_difference.h"
#include "files.h"
#include "onepass_runs.h"

namespace {

namespace fs = std::filesystem;

// The folder holds, beside each example source used below, the listing expected of it under the
// same name with the extension .lst.
const fs::path examples{EXAMPLES_DIR};

// Holds each listing against two references: what the compiler writes when run directly on the
// same source, and the stored .lst file. The first shows that onepass passes the bytes on
// unchanged. The second catches a change in a compiler itself, which would alter both sides of the
// first comparison alike.
TEST(Build, WritesExactlyTheCompilersBytes)
{
    const ScratchFolder folder;
    // The first entry spells out std::pair to give the list its element type; the bare braces
    // after it convert to that type. An entry put in front of it must spell the type out too.
    for (const auto& [example, compiler] : {std::pair{"countdown.pas", "progcomp"}, {"classify.pas", "progcomp"},
                                            {"frame.txt", "spacedcomp"}, {"parabola.txt", "barecomp"}}) {
        const fs::path source = folder.file(example, file_bytes(examples / example));
        // With no -o the listing goes beside the source under the extension .asm, so countdown.pas
        // gives countdown.asm. Building from a copy keeps the examples folder free of listings.
        const ProgramRun run = run_onepass({"build", "-c", compiler, source});
        EXPECT_EQ(run.status, 0) << example << run.errors;
        EXPECT_EQ(run.output + run.errors, "") << example;
        const ProgramRun compiled = run_program(compiler_path(compiler), file_bytes(source));
        // replace_extension changes the path it is called on, so it works on a temporary copy and
        // source keeps its name.
        const fs::path listing = fs::path{source}.replace_extension(".asm");
        EXPECT_EQ(file_bytes(listing), compiled.output) << example;
        EXPECT_EQ(file_bytes(listing), file_bytes(examples / fs::path{example}.replace_extension(".lst"))) << example;
    }
}

TEST(Build, WritesToTheNamedFileAndNothingOnAnError)
{
    const ScratchFolder folder;
    const fs::path good = folder.file("good.txt", "x:=1\n"), bad = folder.file("bad.pas", "BEGIN\n x := 1\nEND.\n");
    const ProgramRun written = run_onepass({"build", "--compiler=barecomp", good, "-o", folder.path() / "out.lst"});
    EXPECT_EQ(written.status, 0) << written.errors;
    // The listing has names in capitals, so x becomes [X], and its lines end in CR LF whatever the
    // source uses.
    EXPECT_EQ(file_bytes(folder.path() / "out.lst"), "\tMOV   AX,1\r\n\tMOV   [X],AX\r\n");
    // -o takes the place of the default name: the listing must not appear under both.
    EXPECT_FALSE(fs::exists(folder.path() / "good.asm"));

    const ProgramRun failed = run_onepass({"build", bad});
    EXPECT_EQ(failed.status, 1);
    // Only the first line is held here; the source line, caret and hint that follow it are
    // compared whole in the Statuses tests.
    EXPECT_TRUE(failed.errors.starts_with(bad.string() + ":3:1: error: ';' Expected\n")) << failed.errors;
    EXPECT_FALSE(fs::exists(folder.path() / "bad.asm"));

    // Naming the source as the output is refused as a usage error, status 2, before anything is
    // written: the source must still hold its own text afterwards.
    const ProgramRun over_source = run_onepass({"build", good, "-o", good});
    EXPECT_EQ(over_source.status, 2);
    EXPECT_EQ(file_bytes(good), "x:=1\n");
}

TEST(Run, PrintsWhatAsmrunPrints)
{
    const ScratchFolder folder;
    const fs::path source = folder.file("countdown.pas", file_bytes(examples / "countdown.pas"));
    // N=10 gives the variable N its value before the program starts. The run counts it down to 0
    // and STEPS up to 10, and both are printed at the end.
    const ProgramRun run = run_onepass({"run", source, "N=10"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "N=0 0\nSTEPS=10 10\n");
    EXPECT_EQ(run.errors, "");
}

TEST(Com, WritesTheProgramAsmrunWrites)
{
    const ScratchFolder folder;
    const fs::path source = folder.file("countdown.pas", file_bytes(examples / "countdown.pas"));
    // The same N=3 must go to onepass here and to asmrun below, or the two programs would not be
    // comparable byte for byte.
    const ProgramRun made = run_onepass({"com", source, "-o", folder.path() / "ONEPASS.COM", "N=3"});
    EXPECT_EQ(made.status, 0) << made.errors;
    // The reference is made in two steps, the listing by progcomp and the program from that
    // listing by asmrun --com, which onepass com does in one.
    const ProgramRun listing = run_program(compiler_path("progcomp"), file_bytes(source));
    const ProgramRun asmrun = run_program(ASMRUN_PATH, listing.output,
                                          {.arguments = {"--com", folder.path() / "ASMRUN.COM", "N=3"}});
    // Fatal, since without a successful asmrun there is no reference file to compare with.
    ASSERT_EQ(asmrun.status, 0) << asmrun.errors;
    EXPECT_EQ(file_bytes(folder.path() / "ONEPASS.COM"), file_bytes(folder.path() / "ASMRUN.COM"));
}

// One command line with the exit status and the standard error it must give. Standard output is
// not compared, so a case that also prints there needs a test of its own for that.
struct StatusCase {
    const char* what;
    std::vector<std::string> arguments;  // FOLDER/ in one stands for the scratch folder
    int status;
    std::string errors;  // exactly, FOLDER/ likewise
};

// Puts the scratch folder's path in place of every FOLDER/ in the text: with the folder /tmp/a,
// FOLDER/bad.pas becomes /tmp/a/bad.pas. The tables can so be written before the folder's name is
// known.
std::string in_folder(std::string text, const fs::path& folder)
{
    // Each search starts again from the front and the loop ends when none is left, so the folder's
    // own path must not contain FOLDER/. Joining with an empty name adds the final slash, which
    // makes up for the one among the 7 characters replaced.
    for (std::size_t at; (at = text.find("FOLDER/")) != std::string::npos;)
        text.replace(at, 7, (folder / "").string());
    return text;
}

// Runs every case in one scratch folder whose sources are written once at the top. The cases only
// read them, so their order does not matter, and a new case may reuse any of the files.
TEST(Statuses, EachFailureHasItsOwn)
{
    const ScratchFolder folder;
    folder.file("good.pas", "BEGIN\n x := 1;\nEND.\n");
    folder.file("bad.pas", "BEGIN\n x := 1\nEND.\n");
    folder.file("divide.pas", "BEGIN\n y := 2;\n\n z := (y - 2) +\n   1 / (y - 2);\nEND.\n");
    // The condition is the constant 1, so only the step limit can end this run.
    folder.file("loop.pas", "BEGIN\n WHILE 1 DO x := x + 1;\nEND.\n");
    folder.file("register.pas", "BEGIN\n ax := 1;\nEND.\n");
    // Shared by the cases that compile bad.pas, whether through check or run: both must print the
    // same diagnostic.
    const std::string bad_diagnostic = "FOLDER/bad.pas:3:1: error: ';' Expected\n    3 | END.\n      | ^\n"
                                       "hint: Every statement ends with ';': the line before may need one.\n";
    // The statuses told apart here are 0 for success, 1 for a source that does not compile, 2 for
    // a wrong command line, 5 for a division fault, 6 for the step limit, 8 for an unreadable
    // source and 9 for an unwritable output. With a missing file before a bad one, 8 wins over 1,
    // yet the bad file is still checked and its diagnostic printed.
    const std::vector<StatusCase> cases = {
        {"a good file", {"check", "FOLDER/good.pas"}, 0, ""},
        {"several good files", {"check", "FOLDER/good.pas", "FOLDER/good.pas"}, 0, ""},
        {"a file that does not compile", {"check", "FOLDER/good.pas", "FOLDER/bad.pas"}, 1, bad_diagnostic},
        {"a missing file beside a bad one",
         {"check", "FOLDER/missing.pas", "FOLDER/bad.pas"},
         8,
         "onepass: cannot read FOLDER/missing.pas: No such file or directory\n" + bad_diagnostic},
        {"a folder", {"check", "FOLDER/"}, 8, "onepass: cannot read FOLDER/: Is a directory\n"},
        {"no subcommand", {}, 2, "onepass: no subcommand given (see onepass --help)\n"},
        {"an unknown subcommand", {"compile", "FOLDER/good.pas"}, 2, "onepass: unknown subcommand compile (see onepass --help)\n"},
        {"no file", {"check"}, 2, "onepass: check: no file given (see onepass --help)\n"},
        {"an unknown option", {"check", "--fast", "FOLDER/good.pas"}, 2, "onepass: check: unknown option --fast (see onepass --help)\n"},
        {"an unknown compiler",
         {"check", "-c", "gcc", "FOLDER/good.pas"},
         2,
         "onepass: check: the compiler is progcomp, spacedcomp or barecomp, not gcc (see onepass --help)\n"},
        {"a bad colour", {"check", "--color=sometimes", "FOLDER/good.pas"}, 2,
         "onepass: check: --color takes never, always or auto, not sometimes (see onepass --help)\n"},
        {"two files to build", {"build", "FOLDER/good.pas", "FOLDER/bad.pas"}, 2,
         "onepass: build: one file only, not also FOLDER/bad.pas (see onepass --help)\n"},
        {"com without -o", {"com", "FOLDER/good.pas"}, 2, "onepass: com: -o PROG.COM names the program to write\n"},
        {"a bad value", {"run", "FOLDER/good.pas", "X=70000"}, 2,
         "onepass: run: a value is a whole number from -32768 to 65535: X=70000 (see onepass --help)\n"},
        {"a name that is no variable", {"run", "FOLDER/good.pas", "Y=1"}, 2, "onepass: Y is not a variable of FOLDER/good.pas\n"},
        {"a run that does not compile", {"run", "FOLDER/bad.pas"}, 1, bad_diagnostic},
        {"a name the assembler also knows", {"run", "FOLDER/register.pas"}, 0,
         "onepass: note: variable AX runs as the variable, but an assembler given the listing as written would read "
         "AX as a register or keyword\n"},
        // At the source line of the division, as an editor jumps to it.
        {"a division fault", {"run", "FOLDER/divide.pas"}, 5,
         "FOLDER/divide.pas:5: error: division fault at listing line 22: division by zero\n"},
        {"the step limit", {"run", "FOLDER/loop.pas", "--max-steps", "50"}, 6,
         "onepass: FOLDER/loop.pas: step limit: 50 instructions executed without finishing\n"},
        {"an unwritable listing", {"build", "FOLDER/good.pas", "-o", "FOLDER/missing/good.asm"}, 9,
         "onepass: cannot open FOLDER/missing/good.asm: No such file or directory\n"},
    };
    for (const StatusCase& test : cases) {
        std::vector<std::string> arguments;
        // The arguments and the expected text go through the same replacement, so the paths
        // onepass echoes match those it was given.
        for (const std::string& argument : test.arguments) arguments.push_back(in_folder(argument, folder.path()));
        const ProgramRun run = run_onepass(arguments);
        EXPECT_EQ(run.status, test.status) << test.what << ": " << run.errors;
        const std::string expected = in_folder(test.errors, folder.path());
        // The whole of standard error is compared, so an empty expectation also means that no
        // stray note or warning may appear.
        EXPECT_EQ(run.errors, expected) << test.what << "\n" << describe_difference(expected, run.errors);
    }
}

// onepass copied to a folder of its own, so that it looks there for the compilers.
fs::path lone_onepass(const ScratchFolder& folder)
{
    // The copy lives in the scratch folder and goes with it, so the folder must outlast every run
    // of the copy.
    const fs::path copy = folder.path() / "onepass";
    fs::copy_file(onepass_path(), copy);
    return copy;
}

// Without the trace variant that maps the listing to the source, a
// division fault names the listing line alone.
TEST(Run, ADivisionFaultWithoutTheTraceVariantNamesTheListingLine)
{
    // Nothing sets y, and the run starts it at 0, so 1 / y faults.
    const ScratchFolder folder;
    const fs::path source = folder.file("divide.pas", "BEGIN\n x := 1 / y;\nEND.\n");
    const fs::path onepass = lone_onepass(folder);
    // Only progcomp itself is put beside the copy. With the trace variant there as well, the
    // message would take the FILE:LINE: error: form that the division case in Statuses expects.
    fs::copy_file(compiler_path("progcomp"), folder.path() / "progcomp");
    const ProgramRun run = run_program(onepass, "", {.arguments = {"run", source}});
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.errors, "onepass: " + source.string() + ": division fault at listing line 8: division by zero\n");
}

TEST(Statuses, ACompilerThatCannotRunIsTen)
{
    const ScratchFolder folder;
    const fs::path source = folder.file("good.pas", "BEGIN\nEND.\n");
    const fs::path onepass = lone_onepass(folder);
    // The folder holds onepass and the source but no compiler yet, so the first run fails on
    // looking for progcomp. The stalling program is copied in under that name only afterwards.
    const ProgramRun missing = run_program(onepass, "", {.arguments = {"check", source}});
    EXPECT_EQ(missing.status, 10);
    EXPECT_EQ(missing.errors, "onepass: progcomp not found: " + (folder.path() / "progcomp").string() +
                                  ": No such file or directory\n");

    // Past its time limit the compiler is ended.
    fs::copy_file(STALLING_COMPILER_PATH, folder.path() / "progcomp");
    // A steady clock, so that setting the system's time during the test cannot falsify the
    // measurement.
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun stalled = run_program(onepass, "", {.arguments = {"check", source}});
    // The limit is 2000 ms; the bound of 8 seconds leaves a slow machine room to start and stop
    // the processes, and still fails if onepass waits much longer than its limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    EXPECT_EQ(stalled.status, 10);
    EXPECT_EQ(stalled.errors, "onepass: progcomp ran past its limit of 2000 ms\n");
}

// The error is placed from a trace of the whole compile, whatever its size:
// this one's trace is about 20 MB. Sanitized, the trace variant runs so
// slowly that a quarter of it is what fits the compilers' time limit.
#ifdef SANITIZED_BUILD
constexpr int long_program_lines = 2500;
#else
// The number of the line that holds the error, not of all lines: END. follows on one more.
constexpr int long_program_lines = 10000;
#endif

TEST(Statuses, AnErrorAtTheEndOfALongProgramIsPlaced)
{
    const ScratchFolder folder;
    std::string source = "BEGIN\n";
    for (int line = 2; line < long_program_lines; ++line)
        source += "  total := total + count * " + std::to_string(line) + ";\n";
    // The parenthesis is never closed, so ')' is missed at the ';'. After two blanks, y is column
    // 3, '(' column 8, 1 column 9 and ';' column 10, the column expected below.
    source += "  y := (1;\nEND.\n";
    const fs::path file = folder.file("long.pas", source);
    const ProgramRun run = run_onepass({"check", file});
    EXPECT_EQ(run.status, 1) << run.errors;
    const std::string place = ":" + std::to_string(long_program_lines) + ":10: ";
    EXPECT_TRUE(run.errors.starts_with(file.string() + place + "error: ')' Expected\n")) << run.errors.substr(0, 200);
}

// GCC's colours: the locus bold, "error:" and the caret bold red, "hint:" bold cyan.
const std::string coloured_diagnostic =
    "\x1b[01m\x1b[KFOLDER/bad.pas:3:1:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[K';' Expected\n"
    "    3 | \x1b[01;31m\x1b[KE\x1b[m\x1b[KND.\n"
    "      | \x1b[01;31m\x1b[K^\x1b[m\x1b[K\n"
    "\x1b[01;36m\x1b[Khint: \x1b[m\x1b[KEvery statement ends with ';': the line before may need one.\n";
// The same text as coloured_diagnostic without its escape sequences; a change to the wording of
// one must be made in the other.
const std::string plain_diagnostic = "FOLDER/bad.pas:3:1: error: ';' Expected\n    3 | END.\n      | ^\n"
                                     "hint: Every statement ends with ';': the line before may need one.\n";

// Runs the same failing check on a terminal and on a pipe, and varies only the options and the
// environment. What decides the colour is thus read off the table of cases alone.
TEST(Colour, OnATerminalAsGccColoursUnlessTurnedOff)
{
    const ScratchFolder folder;
    const std::string bad = folder.file("bad.pas", "BEGIN\n x := 1\nEND.\n");
    // environment must name at least one variable, because the label of a failing case takes its
    // last one; options may be empty.
    struct ColourCase {
        Attached to;
        std::vector<std::string> options, environment;
        bool coloured;
    };
    // On a terminal colour is on unless TERM is dumb or NO_COLOR has a value; an empty NO_COLOR
    // counts as not set. On a pipe it is off. An explicit --color overrides both ways: always wins
    // over NO_COLOR, never over a capable terminal, and a bare --color means always.
    const std::vector<ColourCase> cases = {
        {Attached::terminal, {}, {"TERM=xterm"}, true},
        {Attached::terminal, {}, {"TERM=xterm", "NO_COLOR="}, true},
        {Attached::terminal, {}, {"TERM=xterm", "NO_COLOR=1"}, false},
        {Attached::terminal, {}, {"TERM=dumb"}, false},
        {Attached::terminal, {"--color=never"}, {"TERM=xterm"}, false},
        {Attached::terminal, {"--color=always"}, {"TERM=xterm", "NO_COLOR=1"}, true},
        {Attached::pipe, {}, {"TERM=xterm"}, false},
        {Attached::pipe, {"--color=auto"}, {"TERM=xterm"}, false},
        {Attached::pipe, {"--color"}, {"TERM=xterm"}, true},
    };
    for (const ColourCase& test : cases) {
        std::vector<std::string> arguments{"check", bad};
        arguments.insert(arguments.end(), test.options.begin(), test.options.end());
        // The child gets exactly the listed variables, so a NO_COLOR or TERM set where the tests
        // are run cannot change the result.
        const AttachedRun run = run_attached(test.to, arguments, test.environment);
        const std::string what = std::string{test.to == Attached::terminal ? "terminal" : "pipe"} + " " +
                                 (test.options.empty() ? "" : test.options[0]) + " " + test.environment.back();
        EXPECT_EQ(run.status, 1) << what;
        const std::string expected = in_folder(test.coloured ? coloured_diagnostic : plain_diagnostic, folder.path());
        EXPECT_EQ(run.written, expected) << what << "\n" << describe_difference(expected, run.written);
    }
}

// Help that was asked for is a success on standard output, unlike the usage errors in Statuses,
// which go to standard error with status 2.
TEST(Usage, HelpAndVersionOnStandardOutput)
{
    const ProgramRun help = run_onepass({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.output.starts_with("usage: onepass check FILE...")) << help.output;
    const ProgramRun version = run_onepass({"--version"});
    EXPECT_EQ(version.status, 0);
    // ONEPASS_VERSION must be a string literal: it is joined to its neighbours at compile time.
    EXPECT_EQ(version.output, "onepass " ONEPASS_VERSION "\n");
}

}  // namespace
