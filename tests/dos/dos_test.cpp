// The compiled programs made into DOS .COM programs by asmrun --com and run
// on DOSBox, a machine none of whose code is ours: what they print must
// agree with asmrun's engine and with the values worked out by hand or by
// the reference semantics.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "assembler.h"
#include "dos_cases.h"
#include "hand_valued_cases.h"
#include "random_checks.h"

namespace {

constexpr const char* compilers[] = {"progcomp", "spacedcomp", "barecomp"};

void expect_agreement(const std::vector<DosCase>& cases)
{
    const std::vector<std::string> found = disagreements(cases);
    EXPECT_TRUE(found.empty()) << found.size() << " of " << cases.size() << " disagree; the first:\n"
                               << (found.empty() ? "" : found.front());
}

TEST(OnDosBox, ShippedExamplesAndHandValuedProgramsPrintTheirValues)
{
    std::vector<DosCase> cases;
    std::set<std::string> sources;
    for (const ProgramCase& row : program_cases) {
        cases.push_back(dos_case(row.source, row.compiler, source_of(row), row.inputs, row.expected));
        sources.insert(row.source);
    }
    for (const auto& entry : std::filesystem::directory_iterator{EXAMPLES_DIR}) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(entry.path().extension() == ".lst" || sources.contains(name)) << name << " has no case";
    }
    expect_agreement(cases);
}

TEST(OnDosBox, ArithmeticOfEachCompilerPrintsTheValuesWorkedOutByHand)
{
    std::vector<DosCase> cases;
    for (const ArithmeticCase& row : arithmetic_cases)
        for (const char* compiler : compilers)
            cases.push_back(dos_case(std::string{compiler} + " " + row.assignment, compiler,
                                     as_source_for(compiler, row.assignment), row.inputs, row.expected));
    expect_agreement(cases);
}

// Names nasm also knows as directives and macros are variables like any.
TEST(OnDosBox, DirectiveAndMacroNamesAreVariables)
{
    expect_agreement({dos_case("barecomp", "barecomp", "org:=section*align+at", {{"SECTION", 6}, {"ALIGN", 7}},
                               {{"ALIGN", 7}, {"AT", 0}, {"ORG", 42}, {"SECTION", 6}}),
                      dos_case("progcomp", "progcomp", "PROGRAM bits; BEGIN cpu := 8086; global := cpu / 2; END.\n",
                               {}, {{"CPU", 8086}, {"GLOBAL", 4043}})});
}

// Random sources of a seed of their own, so that DOSBox meets other cases
// than the engine's own property test.
TEST(OnDosBox, RandomSourcesPrintTheReferenceValues)
{
    constexpr std::uint32_t first_seed = 20261224;
    constexpr std::uint32_t expression_seeds = 150;   // each by barecomp and spacedcomp
    constexpr std::uint32_t program_seeds = 150;
    constexpr std::uint32_t assignment_seeds = 10;
    std::vector<Check> checks;
    for (std::uint32_t seed = first_seed; seed < first_seed + expression_seeds; ++seed)
        for (Check& check : expression_checks(seed)) checks.push_back(std::move(check));
    for (std::uint32_t seed = first_seed; seed < first_seed + program_seeds; ++seed)
        checks.push_back(program_check(seed));
    for (std::uint32_t seed = first_seed; seed < first_seed + assignment_seeds; ++seed)
        checks.push_back(assignments_check(seed));

    std::vector<DosCase> cases;
    std::size_t faults = 0;
    for (const Check& check : checks) {
        faults += check.faults;
        cases.push_back(dos_case("seed " + std::to_string(check.seed) + ", " + check.compiler + ", inputs" +
                                     shown(check.inputs),
                                 check.compiler, check.source, check.inputs, check.expected, check.faults));
    }
    EXPECT_GT(faults, 0u);
    EXPECT_GT(cases.size() - faults, cases.size() / 2);
    expect_agreement(cases);
}

TEST(OnDosBox, DivisionFaultPrintsSoWithTheValuesAndExitsWithStatus5)
{
    std::vector<DosCase> cases;
    for (const char* compiler : compilers)
        for (const char* assignment : division_by_zero_assignments)
            cases.push_back(dos_case(std::string{compiler} + " " + assignment, compiler,
                                     as_source_for(compiler, assignment), {{"B", 9}}, {}, true));
    for (DosCase& dos : cases) {
        dos.expected = {{"A", 0}};
        if (dos.listing.find("[B]") != std::string::npos) dos.expected = {{"A", 0}, {"B", 9}, {"C", 0}};
        else dos.inputs.clear();
    }
    // Values written before the fault stand.
    cases.push_back(dos_case("progcomp, after two assignments", "progcomp",
                             "BEGIN a := 7; b := a - 8; c := a / (b + 1); d := 1; END.\n", {},
                             {{"A", 7}, {"B", 65535}, {"C", 0}, {"D", 0}}, true));
    expect_agreement(cases);
}

// A program that writes the division vector's four bytes on standard output.
std::string vector_dump()
{
    const auto nasm = assemble_source(std::string{source_head} +
                                          "\tMOV   AX,3500h\n\tINT   21h\n\tMOV   [v],BX\n\tMOV   [v+2],ES\n"
                                          "\tMOV   AH,40h\n\tMOV   BX,1\n\tMOV   CX,4\n\tMOV   DX,v\n\tINT   21h\n"
                                          "\tMOV   AX,4C00h\n\tINT   21h\nv: DW 0,0\n",
                                      0, 0, {});
    return std::get<NasmOutput>(nasm).image;
}

TEST(OnDosBox, DivisionVectorIsPutBackAfterAFaultAndAfterAnEnd)
{
    const std::string dump = vector_dump();
    const std::string faulting = com_program(compiled("barecomp", "a:=1/0"), {});
    const std::string ending = com_program(compiled("barecomp", "a:=1"), {});
    const DosBoxRun run = run_on_dosbox({{dump, ""}, {faulting, ""}, {dump, ""}, {ending, ""}, {dump, ""}});
    ASSERT_TRUE(run.finished) << run.problem;
    EXPECT_EQ(run.programs[1].output, "division fault at listing line 7: division by zero\r\nA=0 0\r\n");
    EXPECT_EQ(run.programs[3].output, "A=1 1\r\n");
    ASSERT_EQ(run.programs[0].output.size(), 4u);
    EXPECT_EQ(run.programs[2].output, run.programs[0].output);
    EXPECT_EQ(run.programs[4].output, run.programs[0].output);
}

// LOADFIX keeps 520K of DOS's memory from the program, which leaves less
// than the 128K it needs for its code and its stack.
TEST(OnDosBox, TooLittleMemoryForTheStackIsSaidAndNothingRuns)
{
    const std::string program = com_program(compiled("barecomp", "a:=1"), {});
    const DosBoxRun run = run_on_dosbox({{program, "LOADFIX -520"}, {program, ""}});
    ASSERT_TRUE(run.finished) << run.problem;
    EXPECT_NE(run.programs[0].output.find("\r\nnot enough memory for the stack\r\n"), std::string::npos)
        << run.programs[0].output;
    EXPECT_EQ(run.programs[0].output.find("A="), std::string::npos) << run.programs[0].output;
    EXPECT_EQ(run.programs[1].output, "A=1 1\r\n");
}

}  // namespace
