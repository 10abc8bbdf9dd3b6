// asmrun --com refuses what asmrun refuses, with the same message and
// status, and then writes no file.

#include <gtest/gtest.h>

#include <filesystem>

#include "compiled_run.h"
#include "listing_bytes.h"
#include "private_dir.h"
#include "run_program.h"

namespace {

// One listing that asmrun must refuse, with the status expected both with and without --com. The
// message is not in the row, since the run without --com supplies it.
struct Refusal {
    std::string what;
    std::string listing;
    std::vector<std::string> arguments;
    int status;
};

// GoogleTest finds this by the argument's type and names a failing row by it, instead of dumping
// the struct's bytes.
void PrintTo(const Refusal& row, std::ostream* out) { *out << row.what; }

class AsmrunCom : public testing::TestWithParam<Refusal> {};

TEST_P(AsmrunCom, RefusesAsAsmrunDoesAndWritesNoFile)
{
    const Refusal& row = GetParam();
    // The plain run comes first and serves as the reference: its errors are what the --com run
    // must repeat word for word.
    const ProgramRun asmrun = run_program(ASMRUN_PATH, row.listing, {.arguments = row.arguments});
    const PrivateDir dir;
    const std::string path = (dir.path() / "P.COM").string();
    std::vector<std::string> arguments = {"--com", path};
    // The row's own arguments follow the file name, so that --com takes the path and not a setting
    // such as "Q=1".
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const ProgramRun com = run_program(ASMRUN_PATH, row.listing, {.arguments = arguments});
    EXPECT_EQ(asmrun.status, row.status) << asmrun.errors;
    EXPECT_EQ(com.status, row.status);
    EXPECT_EQ(com.errors, asmrun.errors);
    EXPECT_EQ(com.output, "");
    // The folder is new and empty, so a file here could only come from the refused run, even one
    // left half written.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The statuses tell the refusals apart: 2 for a listing that holds a compile error, 4 for one that
// cannot be assembled, 1 for a bad setting. 65536 is one more than a 16-bit variable can hold, and
// the program that sets only a has no Q.
INSTANTIATE_TEST_SUITE_P(
    Listings, AsmrunCom,
    testing::Values(Refusal{"compile error", compiled("progcomp", "BEGIN x := 1 END.\n"), {}, 2},
                    Refusal{"foreign line", instr("MOV   AX,1") + instr("NOP"), {}, 4},
                    Refusal{"undefined label", instr("MOV   AX,1") + instr("JMP   L9"), {}, 4},
                    Refusal{"no such variable", compiled("barecomp", "a:=1"), {"Q=1"}, 1},
                    Refusal{"value out of range", compiled("barecomp", "a:=1"), {"A=65536"}, 1}));

TEST(AsmrunComFile, NeedsANameAndAPlaceItCanWrite)
{
    const std::string listing = compiled("barecomp", "a:=1");
    // With no name after it, --com is a mistake in the arguments, status 1; the two file failures
    // below give 7.
    const ProgramRun bare = run_program(ASMRUN_PATH, listing, {.arguments = {"--com"}});
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.errors, "asmrun: --com needs the name of the file to write\n");

    const PrivateDir dir;
    // The folder "missing" is not created, so the open itself fails.
    const std::string path = (dir.path() / "missing" / "P.COM").string();
    const ProgramRun nowhere = run_program(ASMRUN_PATH, listing, {.arguments = {"--com", path}});
    EXPECT_EQ(nowhere.status, 7);
    EXPECT_EQ(nowhere.errors, "asmrun: cannot open " + path + ": No such file or directory\n");

    // /dev/full can be opened and fails only when written to, which reaches the other message:
    // "cannot write" instead of "cannot open".
    const ProgramRun full = run_program(ASMRUN_PATH, listing, {.arguments = {"--com", "/dev/full"}});
    EXPECT_EQ(full.status, 7);
    EXPECT_EQ(full.errors, "asmrun: cannot write /dev/full: No space left on device\n");
}

// The .COM program holds our ending and the names besides the listing, and
// leaves room below DOS's stack: a listing asmrun runs can be too large.
TEST(AsmrunComFile, RefusesAProgramTooLargeForOneSegment)
{
    std::string source = "BEGIN\n";
    for (int i = 0; i < 10850; ++i) source += "a := 1;\n";
    const std::string listing = compiled("progcomp", source + "END.\n");
    // Running the listing without --com first shows that it is valid and fits the engine, so the
    // refusal below can only be about the size of the .COM program.
    EXPECT_EQ(run_program(ASMRUN_PATH, listing).output, "A=1 1\n");
    const PrivateDir dir;
    const std::string path = (dir.path() / "P.COM").string();
    const ProgramRun com = run_program(ASMRUN_PATH, listing, {.arguments = {"--com", path}});
    // The status is the one for a listing that cannot be assembled, and again no file is left
    // behind.
    EXPECT_EQ(com.status, 4);
    EXPECT_EQ(com.errors, "asmrun: the .COM program does not fit in one 64K segment\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
