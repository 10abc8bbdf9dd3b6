// The listing engine on listings with known bytes: its trace, where a run
// ends, and every way it refuses a listing.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <tuple>

#include "compiled_run.h"
#include "fake_nasm.h"
#include "listing_bytes.h"
#include "run_program.h"
#include "stop_signals.h"

namespace {

// Puts the fields of a ListingRun into positional arguments for the tests below. With
// max_trace_steps left at 0 no trace is asked for, so tests that check only the outcome or the
// values can leave out the last two arguments.
RunResult run(const std::string& listing, const Values& inputs = {}, std::uint64_t max_steps = 1'000'000,
              std::size_t max_trace_steps = 0, std::uint64_t first_traced_step = 0)
{
    return run_listing({.listing = listing,
                        .inputs = inputs,
                        .max_steps = max_steps,
                        .max_trace_steps = max_trace_steps,
                        .first_traced_step = first_traced_step});
}

// Ties the registers into a tuple so that == compares them all at once. The tuple holds
// references, so it must not outlive its argument; a temporary passed in lasts just to the end of
// the full expression, which is enough for the comparisons here.
auto fields(const Registers& r)
{
    return std::tie(r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.sp, r.cs, r.ds, r.ss, r.es, r.ip, r.flags);
}

auto fields(const TraceStep& step)
{
    return std::tuple_cat(std::tie(step.listing_line, step.stack, step.written, step.written_value),
                          fields(step.registers));
}

// The stack has a segment of its own, apart from the one that CS, DS and ES share, so pushes that
// run SP round its 64K do not overwrite the code.
constexpr std::uint16_t program_segment = 0x1000, stack_segment = 0x2000;
// What no instruction of a:=b+1 changes: the segments, CX, SI, DI, BP.
constexpr Registers unchanged{.cs = program_segment, .ds = program_segment, .ss = stack_segment, .es = program_segment};
// The parity flag is set when the low byte of a result has an even number of one bits: 3 is binary
// 11, two ones, so the ADD sets it. The MOV after it leaves the flags alone, so the flag is still
// set in the last step. The reserved bit reads as 1 throughout.
constexpr std::uint16_t parity_flag = 1 << 2, reserved_flag = 1 << 1;

// Leaving out the last two arguments describes an instruction that writes no variable. The stack
// is the list of words pushed and not yet popped, empty while SP is 0xFFFE.
TraceStep step(int line, Registers registers, std::vector<std::uint16_t> stack,
               std::optional<std::string> written = {}, std::uint16_t written_value = 0)
{
    return {line, registers, std::move(stack), std::move(written), written_value};
}

// Takes just the registers that a:=b+1 changes and fills in the rest from unchanged, so a stray
// change to a segment, CX, SI, DI or BP also fails the comparison.
Registers with(std::uint16_t ax, std::uint16_t bx, std::uint16_t sp, std::uint16_t ip, std::uint16_t flags)
{
    Registers registers = unchanged;
    registers.ax = ax;
    registers.bx = bx;
    registers.sp = sp;
    registers.ip = ip;
    registers.flags = flags;
    return registers;
}

// a:=b+1 with B = 2, each step with the state it leaves: IP is the next
// instruction's offset, and ADD leaves 3 with its odd parity.
const std::vector<TraceStep> sum_trace = {
    step(1, with(2, 0, 0xFFFE, 0x103, reserved_flag), {}),       // MOV AX,[B]
    step(2, with(2, 0, 0xFFFC, 0x104, reserved_flag), {2}),      // PUSH AX
    step(3, with(1, 0, 0xFFFC, 0x107, reserved_flag), {2}),      // MOV AX,1
    step(4, with(1, 2, 0xFFFE, 0x108, reserved_flag), {}),       // POP BX
    step(5, with(3, 2, 0xFFFE, 0x10A, reserved_flag | parity_flag), {}),       // ADD AX,BX
    step(6, with(3, 2, 0xFFFE, 0x10D, reserved_flag | parity_flag), {}, "A", 3),   // MOV [A],AX
};

void expect_trace(const std::vector<TraceStep>& actual, const std::vector<TraceStep>& expected)
{
    // The sizes must match before the loop indexes both vectors. A fatal failure here returns from
    // this helper only, so the calling test goes on to its remaining checks.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(fields(actual[i]) == fields(expected[i])) << "step " << i;
}

TEST(Trace, GivesEachInstructionsLineAndTheStateItLeaves)
{
    // The trace limit of 100 is well above the six instructions of the listing, so the trace is
    // complete and trace_cut must stay false.
    const RunResult result = run(compiled("barecomp", "a:=b+1"), {{"B", 2}}, 1000, 100);
    EXPECT_EQ(result.outcome, RunOutcome::finished);
    expect_trace(result.trace, sum_trace);
    EXPECT_FALSE(result.trace_cut);
    EXPECT_EQ(result.executed, sum_trace.size());
    // Before the first instruction: the stack empty, IP on the code's start.
    EXPECT_TRUE(fields(result.trace_start.registers) == fields(with(0, 0, 0xFFFE, 0x100, reserved_flag)));
    EXPECT_TRUE(result.trace_start.stack.empty());
    // The starting values already name A, which the code has yet to write: the engine lists the
    // variables of the listing from the start, at 0 unless an input sets them.
    EXPECT_EQ(result.trace_start.values, (Values{{"A", 0}, {"B", 2}}));
}

TEST(Trace, IsCutAtItsLimit)
{
    const std::string listing = compiled("barecomp", "a:=b+1");
    // The limit stops the recording and not the run: four of the six steps are kept, yet all six
    // execute and A still ends as 3.
    const RunResult cut = run(listing, {{"B", 2}}, 1000, 4);
    expect_trace(cut.trace, {sum_trace.begin(), sum_trace.begin() + 4});
    EXPECT_TRUE(cut.trace_cut);
    EXPECT_EQ(cut.values.at("A"), 3);
    EXPECT_EQ(cut.executed, sum_trace.size());
    // A limit of exactly six is no cut, because trace_cut tells that an executed step was left
    // out, not that the limit was reached.
    EXPECT_FALSE(run(listing, {{"B", 2}}, 1000, sum_trace.size()).trace_cut);
}

// A later stretch of the run is traced as the whole trace gives it, from
// the machine the steps before it left.
TEST(Trace, StartsAfterTheStepsRunUntraced)
{
    const std::string listing = compiled("barecomp", "a:=b+1");
    // first counts the steps run untraced, so the window opens on sum_trace[first] and its
    // starting state is the one left by sum_trace[first - 1]. With a window of two, first = 3
    // gives steps 4 and 5 and is cut, first = 4 gives steps 5 and 6 and is not, and first = 6
    // gives an empty trace.
    for (std::size_t first = 1; first <= sum_trace.size(); ++first) {
        const RunResult window = run(listing, {{"B", 2}}, 1000, 2, first);
        const std::size_t last = std::min(first + 2, sum_trace.size());
        expect_trace(window.trace, {sum_trace.begin() + static_cast<std::ptrdiff_t>(first),
                                    sum_trace.begin() + static_cast<std::ptrdiff_t>(last)});
        EXPECT_EQ(window.trace_cut, last < sum_trace.size()) << first;
        EXPECT_TRUE(fields(window.trace_start.registers) == fields(sum_trace[first - 1].registers)) << first;
        EXPECT_EQ(window.trace_start.stack, sum_trace[first - 1].stack) << first;
        // A is stored by the sixth and last step, so it is still 0 at the start of every window
        // but the one that opens after that step.
        EXPECT_EQ(window.trace_start.values, (Values{{"A", first == sum_trace.size() ? 3 : 0}, {"B", 2}}));
        EXPECT_EQ(window.executed, sum_trace.size());
        EXPECT_EQ(window.values.at("A"), 3);
    }
    // Past the end of the run there is nothing to trace: the start is its end.
    const RunResult beyond = run(listing, {{"B", 2}}, 1000, 2, 50);
    EXPECT_TRUE(beyond.trace.empty());
    EXPECT_FALSE(beyond.trace_cut);
    EXPECT_TRUE(fields(beyond.trace_start.registers) == fields(sum_trace.back().registers));
}

// Each instruction line's bytes lie where the list file places it, with
// the variable's address as the machine reads it.
TEST(Code, GivesEachInstructionLinesOffsetAndBytes)
{
    const std::string listing = compiled("progcomp", "BEGIN\n  a := b + 1;\nEND.\n");
    const RunResult result = run(listing, {{"B", 2}});
    ASSERT_EQ(result.outcome, RunOutcome::finished) << describe(result);
    const std::uint16_t a = result.addresses.at("A"), b = result.addresses.at("B");
    // Each variable is a 16-bit word, and B follows A directly in memory.
    EXPECT_EQ(b, a + 2);
    // Builds the string byte by byte because some instructions contain a zero byte, at which a
    // string made from a plain character literal would end.
    auto bytes = [](std::initializer_list<int> values) {
        std::string text;
        for (const int value : values) text.push_back(static_cast<char>(value));
        return text;
    };
    const std::vector<std::tuple<int, std::uint16_t, std::string>> expected = {
        {2, 0x100, bytes({0xA1, b & 0xFF, b >> 8})},   // MOV AX,[B]
        {3, 0x103, bytes({0x50})},                       // PUSH AX
        {4, 0x104, bytes({0xB8, 1, 0})},                 // MOV AX,1
        {5, 0x107, bytes({0x5B})},                       // POP BX
        {6, 0x108, bytes({0x01, 0xD8})},                 // ADD AX,BX
        {7, 0x10A, bytes({0xA3, a & 0xFF, a >> 8})},   // MOV [A],AX
        {8, 0x10D, bytes({0xB8, 0x00, 0x4C})},           // MOV AX,4C00h
        {9, 0x110, bytes({0xCD, 0x21})},                 // INT 21h
    };
    std::vector<std::tuple<int, std::uint16_t, std::string>> code;
    for (const ListedInstruction& instruction : result.code)
        code.emplace_back(instruction.listing_line, instruction.offset, instruction.bytes);
    EXPECT_EQ(code, expected);
    // The last instruction takes two bytes at 0x110, so the variables begin right after the code,
    // at 0x112.
    EXPECT_EQ(a, 0x112);
}

TEST(Trace, FollowsTheBranchesPastTheLabelLines)
{
    const RunResult result = run(compiled("progcomp", "BEGIN WHILE n DO n := n - 1; END.\n"), {{"N", 1}}, 1000, 100);
    std::vector<int> lines;
    for (const TraceStep& executed : result.trace) lines.push_back(executed.listing_line);
    EXPECT_EQ(lines, (std::vector<int>{3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 3, 4, 5, 6, 17, 18}));
    EXPECT_EQ(result.trace.at(9).written, "N");
}

TEST(RunEnd, StepLimitCountsEveryInstruction)
{
    const std::string listing = compiled("barecomp", "a:=b+1");
    // A limit equal to the number of instructions is enough to finish: six allow the run of six,
    // while five stop it before the store and the message counts the five executed.
    EXPECT_EQ(run(listing, {}, sum_trace.size()).outcome, RunOutcome::finished);
    const RunResult stopped = run(listing, {}, sum_trace.size() - 1);
    EXPECT_EQ(stopped.outcome, RunOutcome::step_limit);
    EXPECT_EQ(stopped.message, "step limit: 5 instructions executed without finishing");
}

TEST(RunEnd, ComesWithTheExitCallOrAtTheEndOfTheCode)
{
    // The instructions after the exit call would set A to 1, so A staying 0 shows that they never
    // ran. A is still reported, since the listing names it.
    const std::string exit_first = exit_sequence() + instr("MOV   AX,1") + instr("MOV   [A],AX");
    EXPECT_EQ(run(exit_first).values, (Values{{"A", 0}}));
    // L0 marks the offset just past the last instruction. Arriving there ends the run as finished
    // without any exit call, which is also why the empty listing below finishes at once.
    const std::string jump_to_end = instr("JMP   L0") + instr("MOV   AX,1") + instr("MOV   [A],AX") + label("L0");
    const RunResult jumped = run(jump_to_end);
    EXPECT_EQ(jumped.outcome, RunOutcome::finished);
    EXPECT_EQ(jumped.values, (Values{{"A", 0}}));
    EXPECT_EQ(run("").outcome, RunOutcome::finished);
}

TEST(DivisionFault, NamesItsLineAndItsCause)
{
    // B has no input and so is 0 when the DIV takes it as divisor.
    const RunResult by_zero = run(compiled("barecomp", "a:=1/b"));
    EXPECT_EQ(by_zero.outcome, RunOutcome::division_fault);
    // 65535 * 65535 is 0xFFFE0001, which leaves 0xFFFE in DX. MOV replaces only AX, so DIV sees
    // 0xFFFE0002, and half of that, 0x7FFF0001, does not fit in the 16 bits of AX.
    EXPECT_EQ(by_zero.message, "division fault at listing line 7: division by zero");
    // DX still holds the high word of 65535 * 65535 when 2 divides it.
    const std::string too_large = instr("MOV   AX,-1") + instr("MOV   BX,AX") + instr("MUL   BX") +
                                  instr("MOV   AX,2") + instr("MOV   BX,AX") + instr("DIV   BX");
    EXPECT_EQ(run(too_large).message, "division fault at listing line 6: quotient too large");
}

TEST(CompileError, IsReportedWithTheCompilersMessage)
{
    // The text goes through compiled and not compile_and_run, so that the engine itself gets to
    // read the compiler's message out of the listing, whatever the exit status.
    const RunResult failed = run(compiled("progcomp", "BEGIN x := 1 END.\n"));
    EXPECT_EQ(failed.outcome, RunOutcome::compile_error);
    EXPECT_EQ(failed.message, "compile error: ';' Expected.");
    EXPECT_TRUE(failed.values.empty());

    const std::string nested = "a:=" + std::string(234, '(') + "1" + std::string(234, ')');
    const std::string stopped = compiled("spacedcomp", nested);
    // Makes sure first that this nesting depth really stops the compiler; otherwise the checks
    // below would say nothing about how the engine reads such an ending.
    ASSERT_TRUE(ends_with_runtime_stop(stopped, 202));
    const RunResult stop = run(stopped);
    EXPECT_EQ(stop.outcome, RunOutcome::compile_error);
    EXPECT_TRUE(stop.message.starts_with("the compiler stopped: Runtime error 202 at ")) << stop.message;
}

// The engine runs each such name as the variable it is, and notes them all in one note.
TEST(AssemblerWordName, RunsAsTheVariableWithANote)
{
    const RunResult result = run(compiled("barecomp", "word:=si+1"), {{"SI", 41}});
    EXPECT_EQ(result.outcome, RunOutcome::finished) << describe(result);
    EXPECT_EQ(result.values, (Values{{"SI", 41}, {"WORD", 42}}));
    EXPECT_EQ(result.notes, (std::vector<std::string>{
                                "variables SI and WORD run as variables, but an assembler given the listing as "
                                "written would read them as registers or keywords"}));
    EXPECT_EQ(run(compiled("barecomp", "si:=1")).notes,
              (std::vector<std::string>{"variable SI runs as the variable, but an assembler given the listing as "
                                        "written would read SI as a register or keyword"}));
    // A name counts only as a whole: WORDY begins with WORD but draws no note.
    EXPECT_TRUE(run(compiled("barecomp", "wordy:=1")).notes.empty());
}

TEST(VariableName, ThatIsAnInstructionDirectiveOrMacroStillWorks)
{
    // Each name is assigned 7 + B with B = 1, so 8 shows that it was stored and read back as a
    // variable, even where the assembler gives the word a meaning of its own.
    for (const char* name : {"MOV", "INT", "DIV", "JMP", "DW", "DB", "EQU", "DUP", "L", "END", "NOP", "ORG", "BITS",
                             "SECTION", "SEGMENT", "ALIGN", "STRUC", "AT", "GLOBAL", "CPU", "FLOAT", "INCBIN"}) {
        const RunResult result = run(compiled("barecomp", std::string{name} + ":=7+b"), {{"B", 1}});
        EXPECT_EQ(result.values, (Values{{"B", 1}, {name, 8}})) << name << ": " << result.message;
    }
}

// The parameter is a listing and the number of the line that must be named in the refusal, counted
// from 1 with label lines included.
class ForeignLine : public testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(ForeignLine, IsRefusedBeforeTheAssemblerSeesIt)
{
    const auto& [listing, line] = GetParam();
    const RunResult result = run(listing);
    EXPECT_EQ(result.outcome, RunOutcome::assembler_failure);
    EXPECT_EQ(result.message, "listing line " + std::to_string(line) + " is not a line the compilers write");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ForeignLine,
    testing::Values(std::tuple{"%include \"/etc/passwd\"\r\n", 1},
                    std::tuple{instr("MOV   AX,1") + instr("INCBIN \"/etc/passwd\""), 2},
                    std::tuple{"[MAP ALL out.map]\r\n", 1}, std::tuple{instr("NOP"), 1},
                    std::tuple{instr("mov   ax,1"), 1}, std::tuple{instr("MOV   AX,1 ; one"), 1},
                    std::tuple{instr("MOV   AX,[A"), 1}, std::tuple{instr("MOV   AX,[A1]"), 1},
                    std::tuple{instr("JMP   NEXT"), 1}, std::tuple{"L0: MOV AX,1\r\n", 1},
                    // The only call to DOS is the exit.
                    std::tuple{instr("INT   21h"), 1},
                    std::tuple{instr("MOV   AX,4C00h") + label("L0") + instr("INT   21h"), 3}));

TEST(ForeignLine, CutShortByTheCompilerIsNamedSo)
{
    // The load is "MOV   AX,[" with 10 characters, the name and "]". A name of 245 makes 256, one
    // over the limit of 255, and the bracket is lost; the name of 244 used further down makes
    // exactly 255 and works.
    const std::string name(245, 'A');
    const RunResult result = run(compiled("barecomp", "a:=" + name));
    EXPECT_EQ(result.outcome, RunOutcome::assembler_failure);
    EXPECT_EQ(result.message, "listing line 1 is an instruction cut short at 255 characters");
    EXPECT_EQ(run(compiled("barecomp", "a:=" + name.substr(1)), {{name.substr(1), 9}}).values.at("A"), 9);
}

TEST(AssemblerFailure, GivesNasmsMessageWithTheListingsLine)
{
    // The jump has the form the compilers write, so it passes the line check and only nasm can
    // find that L9 is not defined. Its message must carry the line of the listing, 2, whatever the
    // line in the source file given to nasm.
    const RunResult undefined = run(instr("MOV   AX,1") + instr("JMP   L9"));
    EXPECT_EQ(undefined.outcome, RunOutcome::assembler_failure);
    EXPECT_TRUE(undefined.message.starts_with("nasm, listing line 2: error:")) << undefined.message;
    EXPECT_NE(undefined.message.find("L9"), std::string::npos) << undefined.message;
    // Warnings count as errors: a listing the compilers wrote draws none.
    EXPECT_TRUE(run(instr("MOV   AX,99999")).message.starts_with("nasm, listing line 1: error:"));
}

std::string repeated(const std::string& line, std::size_t count)
{
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) lines += line;
    return lines;
}

TEST(SegmentBound, RefusesWhatCannotFitBeforeAssembling)
{
    // Code starts at offset 0x100, which leaves 65536 - 256 = 65280 bytes, and PUSH AX takes one.
    // After 65279 of them the run ends at offset 0xFFFF, the last in the segment; one more would
    // put the end at 0x10000.
    EXPECT_EQ(run(repeated(instr("PUSH  AX"), 65279), {}, 70'000).outcome, RunOutcome::finished);
    const std::pair<std::string, std::string> refused[] = {
        // The offset after the code, where the run ends, would lie outside.
        {repeated(instr("PUSH  AX"), 65280), "the program does not fit in one 64K segment"},
        {repeated(instr("PUSH  AX"), 65281),
         "the program does not fit in one 64K segment: more than 65280 instructions by listing line 65281"},
        {repeated(label("L0"), 131073), "the program does not fit in one 64K segment: more than 131072 lines"},
        {instr("MOV   AX,[" + std::string(246, 'A') + "]"), "listing line 1 is not a line the compilers write"},
    };
    // The repeated L0 lines are refused for their number and not for defining one label many
    // times, which shows that the count is checked before nasm reads anything.
    for (const auto& [listing, message] : refused) {
        const RunResult result = run(listing);
        EXPECT_EQ(result.outcome, RunOutcome::assembler_failure);
        EXPECT_EQ(result.message, message);
    }
}

// What the server answers as a failure of its set-up: run_listing throws.
// The stand-in nasm sleeps; meanwhile runs once it has started.
void expect_set_up_failure(const AssemblerWatch& watch, const std::string& message,
                           const std::function<void()>& meanwhile = {})
{
    const FakeNasm nasm{sleeping_nasm};
    ListingRun listing_run;
    listing_run.listing = compiled("barecomp", "a:=1");
    // The run needs a thread of its own because run_listing blocks until nasm ends, while this
    // thread waits for the start and then calls meanwhile. The lambda refers to listing_run and
    // watch, which both outlive the task.
    auto running = std::async(std::launch::async, [&] { return run_listing(listing_run, watch); });
    const auto started = nasm.wait_for_start(std::chrono::seconds{10});
    if (meanwhile) meanwhile();
    try {
        // get waits for the run and rethrows its exception on this thread. Reaching the next line
        // means that run_listing returned a result, which is a failure of the test.
        running.get();
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string{failure.what()}, message);
    }
    EXPECT_TRUE(std::filesystem::is_empty(nasm.temporary()));
    ASSERT_TRUE(started.has_value());
    EXPECT_TRUE(has_ended(started->nasm));
    EXPECT_TRUE(has_ended(started->child));
}

TEST(SetUpFailure, NasmStoppedByTheWatchIsEndedWithItsGroup)
{
    // The first watch has a time limit and no question to ask; the second has no time limit and
    // ends the run once its function returns true. The flag is atomic because this thread sets it
    // while the run is reading it.
    expect_set_up_failure({std::chrono::milliseconds{1500}, {}}, "nasm ran longer than 1500 ms and was stopped");
    std::atomic<bool> given_up = false;
    expect_set_up_failure({{}, [&given_up] { return given_up.load(); }},
                          "the run was given up: no one waits for its result", [&given_up] { given_up = true; });
}

TEST(SetUpFailure, EndingTheAssemblyWorkEndsNasmAndRemovesTheDirectory)
{
    // The watch is empty, so nothing but the call to end_assembly_work can end the sleeping nasm;
    // the run then reports the signal that ended it.
    expect_set_up_failure({}, "nasm was ended by signal 9 (Killed)", [] { end_assembly_work(); });
}

TEST(SetUpFailure, NasmMissingIsThrownNotAnAssemblerFailure)
{
    const ScopedEnvironment no_nasm{"PATH", "/nonexistent"};
    // The inner handler checks the message and throws again, so that EXPECT_THROW still sees the
    // exception. Without the outer check, a run that threw nothing would pass unnoticed.
    EXPECT_THROW(
        {
            try {
                run(compiled("barecomp", "a:=1"));
            } catch (const std::runtime_error& failure) {
                EXPECT_STREQ(failure.what(), "nasm not found on PATH");
                throw;
            }
        },
        std::runtime_error);
}

}  // namespace
