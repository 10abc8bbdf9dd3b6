// asmrun as its users run it: a listing on standard input, arguments,
// values on standard output, one line on standard error for a failure.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "assembler_word_names.h"
#include "compiled_run.h"
#include "fake_nasm.h"
#include "files.h"
#include "hand_valued_cases.h"
#include "listing_bytes.h"
#include "private_dir.h"
#include "run_program.h"
#include "stream_run.h"

namespace {

const std::string countdown_source = "BEGIN WHILE n DO n := n - 1; END.\n";

std::string example_listing(const char* name)
{
    return compiled("progcomp", example(name));
}

ProgramRun asmrun(const std::string& listing, std::vector<std::string> arguments = {})
{
    return run_program(ASMRUN_PATH, listing, {.arguments = std::move(arguments)});
}

// Every name the assembler also knows as a register or keyword runs as the
// variable, with one note on standard error naming them all; a .COM program
// is made with the same note.
TEST(AssemblerWordNames, RunAsVariablesWithOneNoteNamingThemAll)
{
    const ProgramCase row = every_assembler_word_name();
    const std::string listing = compiled("progcomp", row.source);
    std::string values;
    std::vector<std::string> names;
    for (const auto& [name, value] : row.expected) {
        values += name + "=" + std::to_string(value) + " " + std::to_string(value) + "\n";
        names.push_back(name);
    }
    ASSERT_GT(names.size(), 2u);
    std::string listed = names.front();
    for (std::size_t at = 1; at + 1 < names.size(); ++at) listed += ", " + names[at];
    const std::string notes = "asmrun: note: variables " + listed + " and " + names.back() +
                              " run as variables, but an assembler given the listing as written would read them as "
                              "registers or keywords\n";
    const ProgramRun run = asmrun(listing);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, values);
    EXPECT_EQ(run.errors, notes);

    const PrivateDir dir;
    const std::string path = (dir.path() / "NAMES.COM").string();
    const ProgramRun com = asmrun(listing, {"--com", path});
    EXPECT_EQ(com.status, 0);
    EXPECT_EQ(com.errors, notes);
    EXPECT_TRUE(std::filesystem::exists(path));
}

// asmrun started with its standard input on a pipe that the test feeds and
// may hold open, so that the test sees what asmrun does before its input ends.
class StartedAsmrun {
public:
    StartedAsmrun()
    {
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        feed_ = ends[1];
        pid_ = start_program(ASMRUN_PATH, {}, ends[0], output_, errors_);
        close(ends[0]);
    }
    ~StartedAsmrun()
    {
        close_input();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(output_);
        close(errors_);
    }
    StartedAsmrun(const StartedAsmrun&) = delete;
    StartedAsmrun& operator=(const StartedAsmrun&) = delete;

    void write_input(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = write(feed_, bytes.data(), bytes.size());
            if (written <= 0) return;  // asmrun stopped reading
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    void close_input()
    {
        if (feed_ >= 0) close(feed_);
        feed_ = -1;
    }
    void signal(int number) const { kill(pid_, number); }

    ProgramRun wait(std::chrono::milliseconds limit)
    {
        const ProgramRun run = await_program(pid_, limit, output_, errors_);
        pid_ = 0;
        return run;
    }

private:
    pid_t pid_ = 0;
    int feed_ = -1;
    int output_ = anonymous_file();
    int errors_ = anonymous_file();
};

constexpr std::chrono::seconds patience{10};

std::string repeated(const std::string& line, std::size_t count)
{
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) lines += line;
    return lines;
}

TEST(Asmrun, PrintsEachVariableSortedAsUnsignedAndSigned)
{
    const ProgramRun countdown = asmrun(example_listing("countdown.pas"), {"N=10"});
    EXPECT_EQ(countdown.output, "N=0 0\nSTEPS=10 10\n");
    EXPECT_EQ(countdown.errors, "");
    EXPECT_EQ(countdown.status, 0);

    const std::string listing = compiled("barecomp", "z:=b-1");
    EXPECT_EQ(asmrun(listing, {"b=0"}).output, "B=0 0\nZ=65535 -1\n");
    EXPECT_EQ(asmrun(listing, {"B=-32768"}).output, "B=32768 -32768\nZ=32767 32767\n");
    EXPECT_EQ(asmrun(listing, {"B=65535", "B=7"}).output, "B=7 7\nZ=6 6\n");
}

struct FailureCase {
    std::string compiler;   // compiles the text first, or "" for a listing written here
    std::string text;
    std::vector<std::string> arguments;
    int status;
    std::string errors;
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.errors; }

class AsmrunFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(AsmrunFailure, PrintsOneLineAndExitsWithItsStatus)
{
    const FailureCase& row = GetParam();
    const ProgramRun run = asmrun(row.compiler.empty() ? row.text : compiled(row.compiler, row.text), row.arguments);
    EXPECT_EQ(run.errors, row.errors);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, row.status);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AsmrunFailure,
    testing::Values(
        FailureCase{"progcomp", "BEGIN x := 1 END.\n", {}, 2, "asmrun: compile error: ';' Expected.\n"},
        FailureCase{"", instr("JMP   L9"), {}, 4, "asmrun: nasm, listing line 1: error: symbol `L9' not defined\n"},
        FailureCase{"", instr("NOP"), {}, 4, "asmrun: listing line 1 is not a line the compilers write\n"},
        FailureCase{"barecomp", "a:=1/b", {}, 5, "asmrun: division fault at listing line 7: division by zero\n"},
        FailureCase{"progcomp", "BEGIN WHILE 1 DO ; END.\n", {"--max-steps", "1000"}, 6,
                    "asmrun: step limit: 1000 instructions executed without finishing\n"},
        FailureCase{"progcomp", "BEGIN WHILE 1 DO ; END.\n", {}, 6,
                    "asmrun: step limit: 1000000 instructions executed without finishing\n"},
        FailureCase{"progcomp", countdown_source, {"M=1"}, 1, "asmrun: M is not a variable of the listing\n"},
        FailureCase{"progcomp", countdown_source, {"N"}, 1, "asmrun: expected NAME=value or --max-steps N, got N\n"},
        FailureCase{"progcomp", countdown_source, {"N=65536"}, 1, "asmrun: a value is a whole number from -32768 to 65535: N=65536\n"},
        FailureCase{"progcomp", countdown_source, {"N=-32769"}, 1,
                    "asmrun: a value is a whole number from -32768 to 65535: N=-32769\n"},
        FailureCase{"progcomp", countdown_source, {"N=18446744073709551000"}, 1,
                    "asmrun: a value is a whole number from -32768 to 65535: N=18446744073709551000\n"},
        FailureCase{"progcomp", countdown_source, {"N=-9223372036854775809"}, 1,
                    "asmrun: a value is a whole number from -32768 to 65535: N=-9223372036854775809\n"},
        FailureCase{"progcomp", countdown_source, {"N=ten"}, 1, "asmrun: a value is a whole number from -32768 to 65535: N=ten\n"},
        FailureCase{"progcomp", countdown_source, {"N1=2"}, 1, "asmrun: a variable name is letters only: N1=2\n"},
        FailureCase{"progcomp", countdown_source, {"=2"}, 1, "asmrun: a variable name is letters only: =2\n"},
        FailureCase{"progcomp", countdown_source, {"--max-steps"}, 1, "asmrun: --max-steps needs a whole number of at least 1\n"},
        FailureCase{"progcomp", countdown_source, {"--max-steps", "0"}, 1,
                    "asmrun: --max-steps needs a whole number of at least 1\n"}));

TEST(Asmrun, PrintsItsUsageOnRequest)
{
    const ProgramRun run = asmrun("", {"--help"});
    EXPECT_TRUE(run.output.starts_with("usage: asmrun [--max-steps N] [NAME=value ...] < listing\n")) << run.output;
    EXPECT_NE(run.output.find("9 standard output unwritable.\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.status, 0);
}

// An assembler that does not run to its end is a failure of the set-up, not
// of the listing.
TEST(Asmrun, SaysWhyNasmDidNotRunAsASetUpFailure)
{
    const std::string listing = compiled("barecomp", "a:=1");
    {
        const ScopedEnvironment no_nasm{"PATH", "/nonexistent"};
        const ProgramRun run = asmrun(listing);
        EXPECT_EQ(run.errors, "asmrun: nasm not found on PATH\n");
        EXPECT_EQ(run.status, 7);
    }
    const FakeNasm killed{self_killing_nasm};
    const ProgramRun run = asmrun(listing);
    EXPECT_EQ(run.errors, "asmrun: nasm was ended by signal 9 (Killed)\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 7);
    EXPECT_TRUE(std::filesystem::is_empty(killed.temporary()));
}

struct StreamCase {
    const char* name;
    StreamSetup setup;
    std::string errors;
    int status;
};

void PrintTo(const StreamCase& row, std::ostream* out) { *out << row.name; }

class AsmrunStream : public testing::TestWithParam<StreamCase> {};

// More output than the small pipe of a reader that closes it holds.
std::string many_variables_listing()
{
    std::string listing;
    for (char first = 'A'; first <= 'Z'; ++first)
        for (char second = 'A'; second <= 'Z'; ++second)
            listing += instr("MOV   [VAR" + std::string{first, second} + "],AX");
    return listing;
}

TEST_P(AsmrunStream, FailureIsNamedWithAStatusOfItsOwn)
{
    const StreamCase& row = GetParam();
    const StreamRun run = run_on_streams(ASMRUN_PATH, many_variables_listing(), row.setup);
    EXPECT_EQ(run.errors, row.errors);
    EXPECT_EQ(run.status, row.status);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, AsmrunStream,
    testing::Values(
        StreamCase{"input_directory", {.input = InputStream::directory},
                   "asmrun: cannot read standard input: Is a directory\n", 8},
        StreamCase{"input_closed", {.input = InputStream::closed},
                   "asmrun: cannot read standard input: Bad file descriptor\n", 8},
        StreamCase{"output_full", {.output = OutputStream::full_device},
                   "asmrun: cannot write standard output: No space left on device\n", 9},
        StreamCase{"output_closed", {.output = OutputStream::closed},
                   "asmrun: cannot write standard output: Bad file descriptor\n", 9},
        StreamCase{"output_pipe_closed_by_reader", {.output = OutputStream::pipe_closed_by_reader, .output_bytes = 10},
                   "asmrun: cannot write standard output: Broken pipe\n", 9}),
    [](const testing::TestParamInfo<StreamCase>& row) { return std::string{row.param.name}; });

// A stream left non-blocking by whoever started asmrun is waited on, as the
// compilers wait on theirs, not failed with EAGAIN.
TEST(Asmrun, WaitsOnStreamsLeftNonBlocking)
{
    const std::string listing = many_variables_listing();
    const ProgramRun plain = asmrun(listing);
    ASSERT_EQ(plain.status, 0) << plain.errors;
    for (const StreamSetup setup : {StreamSetup{.input = InputStream::nonblocking_pipe},
                                    StreamSetup{.output = OutputStream::nonblocking_pipe}}) {
        const StreamRun run = run_on_streams(ASMRUN_PATH, listing, setup);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.output == plain.output) << run.output.size() << " bytes of " << plain.output.size();
    }
}

// Every signal whose default action ends the process, but SIGKILL, and
// SIGPIPE, which asmrun ignores: a closed pipe is a failed write.
std::vector<int> stop_signals()
{
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,    SIGFPE,
                                SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,   SIGSTKFLT, SIGXCPU, SIGXFSZ,
                                SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

// The sanitizers' runtime handles these itself, before asmrun starts.
bool taken_by_sanitizer(int signal)
{
#ifdef SANITIZED_BUILD
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE;
#else
    static_cast<void>(signal);
    return false;
#endif
}

// A signal that dumps core would leave a core file in the test's folder.
class NoCoreFiles {
public:
    NoCoreFiles()
    {
        getrlimit(RLIMIT_CORE, &before_);
        const rlimit none{0, before_.rlim_max};
        setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &before_); }
    NoCoreFiles(const NoCoreFiles&) = delete;
    NoCoreFiles& operator=(const NoCoreFiles&) = delete;

private:
    rlimit before_{};
};

class AsmrunStopSignal : public testing::TestWithParam<int> {};

TEST_P(AsmrunStopSignal, DuringAssemblyLeavesNoDirectoryAndNoNasm)
{
    if (taken_by_sanitizer(GetParam())) GTEST_SKIP() << "the sanitizer's own handler takes this signal";
    const NoCoreFiles no_core_files;
    const FakeNasm sleeping{sleeping_nasm};
    StartedAsmrun asmrun;
    asmrun.write_input(compiled("barecomp", "a:=1"));
    asmrun.close_input();
    const auto started = sleeping.wait_for_start(patience);
    ASSERT_TRUE(started.has_value());
    asmrun.signal(GetParam());
    const ProgramRun run = asmrun.wait(patience);
    EXPECT_EQ(run.signal, GetParam());
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(std::filesystem::is_empty(sleeping.temporary()));
    EXPECT_TRUE(has_ended(started->nasm));
    EXPECT_TRUE(has_ended(started->child));
}

INSTANTIATE_TEST_SUITE_P(Signals, AsmrunStopSignal, testing::ValuesIn(stop_signals()),
                         [](const testing::TestParamInfo<int>& row) {
                             const char* name = sigabbrev_np(row.param);
                             return name ? std::string{name} : "RTMIN" + std::to_string(row.param - SIGRTMIN);
                         });

// A signal ignored at the start stays ignored: the run goes on until a
// signal that is not ends it.
TEST(Asmrun, KeepsASignalIgnoredAtItsStart)
{
    const FakeNasm sleeping{sleeping_nasm};
    std::signal(SIGUSR1, SIG_IGN);
    StartedAsmrun asmrun;
    std::signal(SIGUSR1, SIG_DFL);
    asmrun.write_input(compiled("barecomp", "a:=1"));
    asmrun.close_input();
    const auto started = sleeping.wait_for_start(patience);
    ASSERT_TRUE(started.has_value());
    asmrun.signal(SIGUSR1);
    EXPECT_FALSE(has_ended(started->nasm));
    asmrun.signal(SIGTERM);
    const ProgramRun run = asmrun.wait(patience);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_TRUE(std::filesystem::is_empty(sleeping.temporary()));
}

// (ulimit -f 1; asmrun < listing): the source file for nasm cannot be
// written whole, a set-up failure like any other.
TEST(Asmrun, SaysSoWhenTheFileSizeLimitStopsItsSourceFile)
{
    const ScratchFolder temporary;
    const ScopedEnvironment temporary_directory{"TMPDIR", temporary.path().string()};
    const ProgramRun run = run_program("/bin/sh", repeated(instr("PUSH  AX"), 1000),
                                       {.arguments = {"-c", "ulimit -f 1 && exec \"$0\"", ASMRUN_PATH}});
    EXPECT_EQ(run.errors, "asmrun: cannot write the assembler's source file: File too large\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 7);
    EXPECT_TRUE(temporary.names().empty());
}

// A stand-in for nasm, free of asmrun's file size limit, that makes the
// real nasm's image 30000 bytes longer: a .COM file larger than the limit
// from a source file well below it.
constexpr std::string_view padding_nasm = "ulimit -S -f unlimited && nasm \"$@\" && head -c 30000 /dev/zero >> \"$5\"\n";

// asmrun --com FILE with a file size limit of 8 KiB at most.
ProgramRun com_with_size_limit(const std::filesystem::path& file)
{
    return run_program("/bin/sh", compiled("barecomp", "a:=1"),
                       {.arguments = {"-c", "ulimit -S -f 16 && exec \"$0\" --com \"$1\"", ASMRUN_PATH, file.string()}});
}

// The write that fails leaves the old file or the link's target as it was,
// and no new file beside it.
TEST(AsmrunComFile, KeepsTheOldFileWhenItsWriteFails)
{
    const ScratchFolder folder;
    const FakeNasm padding{padding_nasm};
    const std::string old_bytes = "the old program\r\n";
    write_file(folder.path() / "old.com", old_bytes);
    write_file(folder.path() / "target.bin", old_bytes);
    std::filesystem::create_symlink("target.bin", folder.path() / "link.com");

    for (const char* name : {"old.com", "link.com", "new.com"}) {
        const std::filesystem::path file = folder.path() / name;
        const ProgramRun run = com_with_size_limit(file);
        EXPECT_EQ(run.errors, "asmrun: cannot write " + file.string() + ": File too large\n");
        EXPECT_EQ(run.status, 7);
    }
    EXPECT_EQ(file_bytes(folder.path() / "old.com"), old_bytes);
    EXPECT_EQ(file_bytes(folder.path() / "target.bin"), old_bytes);
    EXPECT_EQ(std::filesystem::read_symlink(folder.path() / "link.com"), "target.bin");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"link.com", "old.com", "target.bin"}));
    EXPECT_TRUE(std::filesystem::is_empty(padding.temporary()));
}

// A link is written through: its target is replaced by a file with the
// mode that a new file gets, and the link kept. A link to a device, such
// as /dev/stdout, writes the device, and stays.
TEST(AsmrunComFile, WritesThroughALinkToItsTarget)
{
    const ScratchFolder folder;
    write_file(folder.path() / "target.bin", "the old program");
    std::filesystem::create_symlink("target.bin", folder.path() / "link.com");
    std::filesystem::create_symlink("/dev/null", folder.path() / "null.com");
    const std::string listing = compiled("barecomp", "a:=1");
    for (const char* name : {"link.com", "new.com", "null.com"})
        ASSERT_EQ(asmrun(listing, {"--com", (folder.path() / name).string()}).status, 0);

    EXPECT_EQ(std::filesystem::read_symlink(folder.path() / "link.com"), "target.bin");
    EXPECT_EQ(file_bytes(folder.path() / "target.bin"), file_bytes(folder.path() / "new.com"));
    EXPECT_EQ(std::filesystem::read_symlink(folder.path() / "null.com"), "/dev/null");
    const mode_t mask = umask(0);
    umask(mask);
    struct stat replaced {};
    ASSERT_EQ(stat((folder.path() / "target.bin").c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"link.com", "new.com", "null.com", "target.bin"}));
}

// The input stays open: asmrun must refuse on what it has read.
TEST(Asmrun, RefusesAListingThatCannotFitBeforeItsEnd)
{
    const std::pair<std::string, std::string> cases[] = {
        {repeated(instr("PUSH  AX"), 65281),
         "asmrun: the program does not fit in one 64K segment: more than 65280 instructions by listing line 65281\n"},
        {instr("MOV   AX,1") + std::string(300, 'A'), "asmrun: listing line 2 is not a line the compilers write\n"},
    };
    for (const auto& [input, errors] : cases) {
        StartedAsmrun asmrun;
        asmrun.write_input(input);
        const ProgramRun run = asmrun.wait(patience);
        EXPECT_EQ(run.errors, errors);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.status, 4);
    }
}

TEST(Asmrun, LeavesNothingInTheTemporaryDirectory)
{
    const ScratchFolder temporary;
    const ScopedEnvironment temporary_directory{"TMPDIR", temporary.path().string()};
    EXPECT_EQ(asmrun(example_listing("countdown.pas"), {"N=3"}).status, 0);
    EXPECT_EQ(asmrun(instr("JMP   L9")).status, 4);
    EXPECT_EQ(asmrun(compiled("barecomp", "a:=1/b")).status, 5);
    EXPECT_TRUE(temporary.names().empty());
}

}  // namespace
