// asmrun as its users run it: a listing on standard input, arguments,
// values on standard output, one line on standard error for a failure.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "compiled_run.h"
#include "listing_bytes.h"
#include "run_program.h"

namespace {

const std::string countdown_source = "BEGIN WHILE n DO n := n - 1; END.\n";

std::string example_listing(const char* name)
{
    std::ifstream file{std::filesystem::path{EXAMPLES_DIR} / name, std::ios::binary};
    return compiled("progcomp", std::string{std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}});
}

ProgramRun asmrun(const std::string& listing, std::vector<std::string> arguments = {})
{
    return run_program(ASMRUN_PATH, listing, {.arguments = std::move(arguments)});
}

// Sets an environment variable for the programs this test starts.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_{name}
    {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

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
        FailureCase{"barecomp", "word:=1", {}, 3,
                    "asmrun: variable WORD has the name of an assembler register or keyword\n"},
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
        FailureCase{"progcomp", countdown_source, {"N=ten"}, 1, "asmrun: a value is a whole number from -32768 to 65535: N=ten\n"},
        FailureCase{"progcomp", countdown_source, {"N1=2"}, 1, "asmrun: a variable name is letters only: N1=2\n"},
        FailureCase{"progcomp", countdown_source, {"=2"}, 1, "asmrun: a variable name is letters only: =2\n"},
        FailureCase{"progcomp", countdown_source, {"--max-steps"}, 1, "asmrun: --max-steps needs a whole number of at least 1\n"},
        FailureCase{"progcomp", countdown_source, {"--max-steps", "0"}, 1,
                    "asmrun: --max-steps needs a whole number of at least 1\n"}));

TEST(Asmrun, SaysWhenNasmIsNotOnPath)
{
    const ScopedEnvironment no_nasm{"PATH", "/nonexistent"};
    const ProgramRun run = asmrun(compiled("barecomp", "a:=1"));
    EXPECT_EQ(run.errors, "asmrun: nasm not found on PATH\n");
    EXPECT_EQ(run.status, 4);
}

TEST(Asmrun, LeavesNothingInTheTemporaryDirectory)
{
    std::string made = (std::filesystem::temp_directory_path() / "asmrun-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    const std::filesystem::path directory = made;
    {
        const ScopedEnvironment temporary{"TMPDIR", directory.string()};
        EXPECT_EQ(asmrun(example_listing("countdown.pas"), {"N=3"}).status, 0);
        EXPECT_EQ(asmrun(instr("JMP   L9")).status, 4);
        EXPECT_EQ(asmrun(compiled("barecomp", "a:=1/b")).status, 5);
    }
    EXPECT_TRUE(std::filesystem::is_empty(directory));
    std::filesystem::remove_all(directory);
}

}  // namespace
