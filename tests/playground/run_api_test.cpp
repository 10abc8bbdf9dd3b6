/*
 * Checks the playground's run call: the values a listing ends with, the trace of its steps, the
 * limits on steps and reply size, the bytes of the code, and the refusals. Listings are written by
 * hand or come from the real compilers, and go to one server shared by the suite. A trace step
 * carries only what changed, so replayed rebuilds the whole machine from the reply and the tests
 * look at those states. In its result index 0 is the start and index n the machine after trace[n -
 * 1], which is why the two are indexed one apart.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "playground_server.h"
#include "run_program.h"

namespace {

// The exit status is ignored, since the listing of a source with an error is itself an input here:
// the compile_error case depends on it.
std::string compiled(const char* compiler, const std::string& source)
{
    return run_program(compiler_path(compiler), source).output;
}

// The program lowers N to 0 and counts the rounds in STEPS, so N = 3 ends with N = 0 and STEPS =
// 3.
std::string countdown()
{
    std::ifstream in(std::string{EXAMPLES_FOLDER} + "/countdown.pas", std::ios::binary);
    std::ostringstream source;
    source << in.rdbuf();
    return compiled("progcomp", source.str());
}

std::vector<std::string> lines_of(const std::string& listing)
{
    std::vector<std::string> lines;
    // Text after the last line end is dropped. Trace lines count from 1, so line n of the listing
    // is lines[n - 1].
    for (std::size_t at = 0, end; (end = listing.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(listing.substr(at, end - at));
    return lines;
}

// A trace step is [line, changed registers, changed stack words, variable, value].
enum StepField { line_at, registers_at, stack_change_at, variable_at, value_at };

// The machine after one step, as a reader of the reply rebuilds it: the
// start, then each step's changes.
struct Shown {
    // Stays 0 in the start state, which belongs to no step; listing lines begin at 1.
    int line = 0;
    std::map<std::string, int> registers;
    std::vector<int> stack;   // from SP up
    std::map<std::string, int> values;
};

// SP of an empty stack. The word at this address is not part of the stack.
constexpr int stack_top = 0xFFFE;

std::vector<int> stack_from(const std::map<int, int>& memory, int sp)
{
    std::vector<int> stack;
    // Addresses grow from SP, so the word pushed last comes first: SP 0xFFFA gives the words at
    // 0xFFFA and 0xFFFC. A word the reply never sent counts as 0.
    for (int address = sp; address < stack_top; address += 2)
        stack.push_back(memory.contains(address) ? memory.at(address) : 0);
    return stack;
}

// The start of the reply's trace, then the machine after each of its steps.
std::vector<Shown> replayed(const nlohmann::json& reply)
{
    Shown shown;
    const nlohmann::json& names = reply["registers"];
    // The reply names the registers once, and the start lists their values in that same order; the
    // variables below work alike.
    for (std::size_t at = 0; at < names.size(); ++at) shown.registers[names[at]] = reply["start"]["registers"][at];
    for (std::size_t at = 0; at < reply["variables"].size(); ++at)
        shown.values[reply["variables"][at]] = reply["start"]["values"][at];
    // Kept across all the steps, because a word is sent when it changes and not again while it
    // merely stays on the stack.
    std::map<int, int> memory;
    const nlohmann::json& start_stack = reply["start"]["stack"];
    for (std::size_t at = 0; at < start_stack.size(); ++at)
        memory[shown.registers["SP"] + 2 * static_cast<int>(at)] = start_stack[at];
    shown.stack = stack_from(memory, shown.registers["SP"]);
    std::vector<Shown> states{shown};
    for (const nlohmann::json& step : reply["trace"]) {
        shown.line = step[line_at];
        const nlohmann::json& changed = step[registers_at];
        // The changes are a flat list of index and value: [0, 7, 12, 259] sets AX to 7 and IP to
        // 0x103.
        for (std::size_t at = 0; at + 1 < changed.size(); at += 2) shown.registers[names[changed[at].get<std::size_t>()]] = changed[at + 1];
        const nlohmann::json& words = step[stack_change_at];
        // The words lie from the SP after the step, so the register changes must be applied first.
        // A push that moves SP to 0xFFFC has its word stored there and not at the old top.
        for (std::size_t at = 0; at < words.size(); ++at)
            memory[shown.registers["SP"] + 2 * static_cast<int>(at)] = words[at];
        shown.stack = stack_from(memory, shown.registers["SP"]);
        // Only a step that writes a variable has the last two fields; the others end after the
        // stack words.
        if (step.size() > variable_at) shown.values[reply["variables"][step[variable_at].get<std::size_t>()]] = step[value_at];
        states.push_back(shown);
    }
    return states;
}

class RunApi : public SharedServer {};

TEST_F(RunApi, RunsALoopAndTracesEachInstructionWithTheVariableItWrites)
{
    const std::string listing = countdown();
    const HttpReply reply =
        server->post_json("/api/run", {{"listing", listing}, {"inputs", {{"N", 3}}}, {"max_steps", 5000}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    const nlohmann::json json = reply.json();
    EXPECT_EQ(json["outcome"], "finished");
    EXPECT_EQ(json["values"], (nlohmann::json{{"N", 0}, {"STEPS", 3}}));
    EXPECT_EQ(json["max_steps"], 5000);
    EXPECT_EQ(json["trace_limit"], 10000);
    EXPECT_EQ(json["trace_cut"], false);
    // The run is shorter than the trace limit, so each executed instruction has its step in the
    // trace.
    EXPECT_EQ(json["steps"], json["trace"].size());
    EXPECT_EQ(json["first_step"], 0);

    const std::vector<std::string> lines = lines_of(listing);
    const std::vector<Shown> states = replayed(json);
    std::vector<std::pair<std::string, int>> writes;
    for (std::size_t at = 0; at < json["trace"].size(); ++at) {
        const nlohmann::json& step = json["trace"][at];
        const int line = step[line_at];
        ASSERT_TRUE(line >= 1 && line <= static_cast<int>(lines.size())) << step;
        // Instructions are indented by a tab and labels are not, so this catches a line number
        // that is off by one onto a label.
        EXPECT_EQ(lines[line - 1][0], '\t') << "a step on a label or outside the listing: " << step;
        if (step.size() == variable_at) continue;
        const std::string written = json["variables"][step[variable_at].get<std::size_t>()];
        writes.emplace_back(written, step[value_at]);
        EXPECT_EQ(lines[line - 1], "\tMOV   [" + written + "],AX");
        // states[at + 1] is the machine after this step. The instruction stores AX, so the value
        // reported for the variable must be the one AX holds.
        EXPECT_EQ(states[at + 1].registers.at("AX"), step[value_at]);
    }
    // STEPS is cleared first, then each round lowers N before it raises STEPS: one write and three
    // rounds of two make seven.
    const std::vector<std::pair<std::string, int>> expected{{"STEPS", 0}, {"N", 2}, {"STEPS", 1}, {"N", 1},
                                                            {"STEPS", 2}, {"N", 0}, {"STEPS", 3}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(states.back().values, (std::map<std::string, int>{{"N", 0}, {"STEPS", 3}}));
}

TEST_F(RunApi, TraceShowsTheStackWhileALeftOperandWaits)
{
    const HttpReply reply =
        server->post_json("/api/run", {{"listing", compiled("barecomp", "a:=b-1")}, {"inputs", {{"B", 7}}}});
    const nlohmann::json trace = reply.json()["trace"];
    const std::vector<Shown> states = replayed(reply.json());
    // The checks below index up to states[4], which exists only after four steps.
    ASSERT_GE(trace.size(), 4u);
    // MOV AX,[B]; PUSH AX; MOV AX,1; POP BX: the push sends its word, the
    // steps after it nothing until the pop moves SP back.
    EXPECT_EQ(states[1].registers.at("AX"), 7);
    // trace[1] is the second step, the PUSH, and states[2] is the machine it leaves.
    EXPECT_EQ(trace[1][stack_change_at], (nlohmann::json{7}));
    EXPECT_EQ(states[2].registers.at("SP") + 2, states[1].registers.at("SP"));
    EXPECT_EQ(states[2].stack, (std::vector<int>{7}));
    EXPECT_EQ(trace[2][stack_change_at], nlohmann::json::array());
    EXPECT_EQ(states[4].registers.at("SP"), states[1].registers.at("SP"));
    // The pop sends no words either; the stack is empty again because SP is back at the top.
    EXPECT_EQ(states[4].stack, std::vector<int>{});
    EXPECT_EQ(states[4].registers.at("BX"), 7);
    // The waiting operand is the left one: 7 - 1 is 6, where swapped operands would give 65530.
    EXPECT_EQ(reply.json()["values"]["A"], 6);
}

// Each step sends the registers it changed, by their index in `registers`;
// the start sends them all.
TEST_F(RunApi, TraceSendsEveryRegisterAndEachStepOnlyTheOnesItChanged)
{
    const nlohmann::json json =
        server->post_json("/api/run", {{"listing", compiled("barecomp", "a:=b+1")}, {"inputs", {{"B", 7}}}}).json();
    EXPECT_EQ(json["registers"], (nlohmann::json{"AX", "BX", "CX", "DX", "SI", "DI", "BP", "SP", "CS", "DS", "SS",
                                                 "ES", "IP", "FLAGS"}));
    EXPECT_EQ(json["start"]["registers"],
              (nlohmann::json{0, 0, 0, 0, 0, 0, 0, 0xFFFE, 0x1000, 0x1000, 0x2000, 0x1000, 0x100, 2}));
    EXPECT_EQ(json["start"]["stack"], nlohmann::json::array());
    // The variables are A and B. A was given no input and starts at 0.
    EXPECT_EQ(json["start"]["values"], (nlohmann::json{0, 7}));
    // Positions in the list of names checked above.
    constexpr int ax = 0, bx = 1, sp = 7, ip = 12, flags = 13;
    // Each row holds index and value pairs in rising order of index. IP is in all of them, as it
    // moves by the length of the instruction: MOV AX,[B] takes 3 bytes, from 0x100 to 0x103.
    const std::vector<nlohmann::json> changed = {
        {ax, 7, ip, 0x103},               // MOV AX,[B]
        {sp, 0xFFFC, ip, 0x104},          // PUSH AX
        {ax, 1, ip, 0x107},               // MOV AX,1
        {bx, 7, sp, 0xFFFE, ip, 0x108},   // POP BX
        {ax, 8, ip, 0x10A},               // ADD AX,BX: 8 has odd parity, as 2 had
        {ip, 0x10D},                      // MOV [A],AX
    };
    // One row for each step; the count must hold before the loop indexes the trace.
    ASSERT_EQ(json["trace"].size(), changed.size());
    for (std::size_t at = 0; at < changed.size(); ++at) EXPECT_EQ(json["trace"][at][registers_at], changed[at]) << at;
    const nlohmann::json flags_changed =
        server->post_json("/api/run", {{"listing", compiled("barecomp", "a:=b+1")}, {"inputs", {{"B", 2}}}}).json();
    // 2 + 1 is 3, which has two bits set and so even parity. The ADD sets the parity flag, worth
    // 4, and FLAGS goes from 2 to 6; only then does the register appear among the changes.
    EXPECT_EQ(flags_changed["trace"][4][registers_at], (nlohmann::json{ax, 3, ip, 0x10A, flags, 2 | 4}));
}

TEST_F(RunApi, TraceCarriesTheFlagsAndTheNextInstruction)
{
    // MOV AX,[A]; OR AX,AX; JNZ ...: with A = 0 the OR sets ZF, with 0x8000 SF.
    const std::string listing = compiled("progcomp", "BEGIN IF a THEN b := 1; END.\n");
    // Runs the same listing with another A, so the two results differ only through the input.
    const auto after_or = [&](int a) {
        return replayed(server->post_json("/api/run", {{"listing", listing}, {"inputs", {{"A", a}}}}).json());
    };
    const std::vector<Shown> zero = after_or(0), negative = after_or(0x8000);
    // Bit positions in the 8086 FLAGS register.
    constexpr int zero_flag = 1 << 6, sign_flag = 1 << 7, carry_flag = 1, overflow_flag = 1 << 11;
    // states[2] follows the second instruction, the OR. Carry and overflow are in the mask because
    // OR clears both, so the zero flag must stand alone.
    EXPECT_EQ(zero[2].registers.at("FLAGS") & (zero_flag | sign_flag | carry_flag | overflow_flag), zero_flag);
    EXPECT_EQ(negative[2].registers.at("FLAGS") & (zero_flag | sign_flag), sign_flag);
    // Each step's IP is where the next step starts.
    EXPECT_EQ(zero[1].registers.at("IP") + 2, zero[2].registers.at("IP"));
}

TEST_F(RunApi, TraceOfAPushLoopStaysWithinTheReplyBound)
{
    // Every step of this loop leaves hundreds of words on the stack.
    const std::string listing = "L0:\r\n\tPUSH  AX\r\n\tJMP   L0\r\n";
    // As many steps as the trace can hold, so the reply carries the whole run without a cut.
    const HttpReply reply = server->post_json("/api/run", {{"listing", listing}, {"max_steps", 10000}});
    ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 200);
    EXPECT_LE(reply.body.size(), 1'000'000u);
    const nlohmann::json json = reply.json();
    EXPECT_EQ(json["outcome"], "step_limit");
    EXPECT_EQ(json["trace"].size(), 10000u);
    EXPECT_EQ(json["trace_cut"], false);
    // A PUSH sends its one word and a JMP none. If steps sent the whole stack, the reply would
    // grow with its depth and pass the bound.
    for (const nlohmann::json& step : json["trace"]) ASSERT_LE(step[stack_change_at].size(), 1u) << step;
}

TEST_F(RunApi, StopsAtTheStepLimitAndCutsTheTraceAtItsLimit)
{
    const std::string listing = countdown();
    // N = 60000 needs far more than 1000 steps, so the limit ends the run inside the loop.
    const nlohmann::json limited =
        server->post_json("/api/run", {{"listing", listing}, {"inputs", {{"N", 60000}}}, {"max_steps", 1000}}).json();
    EXPECT_EQ(limited["outcome"], "step_limit");
    EXPECT_EQ(limited["trace"].size(), 1000u);
    EXPECT_EQ(limited["steps"], 1000);
    // trace_cut speaks of the trace alone: a run stopped by its step limit is not cut when all its
    // steps are shown.
    EXPECT_EQ(limited["trace_cut"], false);

    const nlohmann::json cut =
        server->post_json("/api/run", {{"listing", listing}, {"inputs", {{"N", 20000}}}, {"max_steps", 99'000'000}})
            .json();
    EXPECT_EQ(cut["outcome"], "finished");
    // A max_steps above the server's own ceiling is lowered to it and not refused, and the reply
    // names the value used.
    EXPECT_EQ(cut["max_steps"], 1'000'000);
    EXPECT_EQ(cut["trace"].size(), 10000u);
    EXPECT_EQ(cut["trace_cut"], true);
    // The run goes on after the trace is full: steps and values describe its real end, not the
    // last step shown.
    EXPECT_GT(cut["steps"], 100'000);
    EXPECT_EQ(cut["values"]["STEPS"], 20000);
}

// A window from `first_step` is the whole run's trace from there, and it
// starts from the machine the window before it left.
TEST_F(RunApi, WindowFromAFirstStepGoesOnWhereTheLastOneEnded)
{
    const std::string listing = countdown();
    const nlohmann::json request = {{"listing", listing}, {"inputs", {{"N", 2000}}}};
    const nlohmann::json first = server->post_json("/api/run", request).json();
    // The first reply has to be cut, or its last state would be the end of the run and there would
    // be nothing to continue.
    ASSERT_EQ(first["trace_cut"], true);
    const int steps = first["steps"];
    // More than 20,000 steps are needed for the window from 10,000 to be full as well.
    ASSERT_GT(steps, 20'000);

    nlohmann::json next_request = request;
    next_request["first_step"] = 10000;
    const HttpReply next_reply = server->post_json("/api/run", next_request);
    ASSERT_EQ(next_reply.status, 200) << next_reply.body.substr(0, 200);
    const nlohmann::json next = next_reply.json();
    EXPECT_EQ(next["first_step"], 10000);
    EXPECT_EQ(next["steps"], steps);
    EXPECT_EQ(next["values"], first["values"]);
    EXPECT_EQ(next["trace"].size(), 10000u);
    // The code is not sent again with a later window.
    EXPECT_FALSE(next.contains("code"));
    // Steps count from 0, so the first window holds steps 0 to 9999. Its last state is the machine
    // just before step 10,000, which is where the next window starts.
    const Shown end_of_first = replayed(first).back();
    const Shown start_of_next = replayed(next).front();
    EXPECT_EQ(start_of_next.registers, end_of_first.registers);
    EXPECT_EQ(start_of_next.stack, end_of_first.stack);
    EXPECT_EQ(start_of_next.values, end_of_first.values);

    // Windows that overlap agree step for step.
    next_request["first_step"] = 9990;
    const std::vector<Shown> overlap = replayed(server->post_json("/api/run", next_request).json());
    const std::vector<Shown> whole_first = replayed(first);
    // State 0 of this window is the machine after 9990 steps, which is whole_first[9990]. Index 10
    // meets whole_first[10000], the last state of the first window.
    for (std::size_t at = 0; at <= 10; ++at) {
        EXPECT_EQ(overlap[at].registers, whole_first[9990 + at].registers) << at;
        EXPECT_EQ(overlap[at].stack, whole_first[9990 + at].stack) << at;
        // The start of a window has no line of its own, while the same state within the first
        // window carries the line of the step that led to it.
        EXPECT_EQ(overlap[at].line, at == 0 ? 0 : whole_first[9990 + at].line) << at;
    }

    // The last window ends with the run, with its final values.
    next_request["first_step"] = steps - 5;
    const nlohmann::json last = server->post_json("/api/run", next_request).json();
    EXPECT_EQ(last["trace"].size(), 5u);
    EXPECT_EQ(last["trace_cut"], false);
    EXPECT_EQ(replayed(last).back().values, (std::map<std::string, int>{{"N", 0}, {"STEPS", 2000}}));
}

// The largest windows: every step pushes, so each start holds the most
// stack a step shows; the run goes to the step limit.
TEST_F(RunApi, EveryWindowOfALongRunStaysWithinTheReplyBound)
{
    // The constant makes AX 53191 as an unsigned word, so after the first round the pushed words
    // have five digits and take more room in the reply than zeros would.
    const std::string listing = "L0:\r\n\tPUSH  AX\r\n\tMOV   AX,-12345\r\n\tJMP   L0\r\n";
    // The request gives no max_steps, so the run goes to the default limit of 1,000,000. The
    // window from 990,000 just fills up with 10,000 steps, and the one from 999,999 holds a single
    // step.
    for (const std::uint64_t first_step : {0, 500'000, 990'000, 999'999}) {
        const HttpReply reply = server->post_json("/api/run", {{"listing", listing}, {"first_step", first_step}});
        ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 200);
        EXPECT_LE(reply.body.size(), 1'000'000u) << first_step;
        const nlohmann::json json = reply.json();
        EXPECT_EQ(json["outcome"], "step_limit");
        EXPECT_EQ(json["steps"], 1'000'000);
        EXPECT_EQ(json["trace"].size(), std::min<std::uint64_t>(10000, 1'000'000 - first_step)) << first_step;
        // However deep the stack is by then, a start shows no more than 512 words of it. A window
        // from step 0 starts with an empty stack.
        EXPECT_EQ(json["start"]["stack"].size(), first_step == 0 ? 0u : 512u);
    }
}

// The code: one field a listing line, the bytes its instruction made, empty
// for a label; the address of each follows from code_start; the variables'
// words lie at their addresses after the code.
TEST_F(RunApi, GivesTheBytesOfEachLineAndTheAddressOfEachVariable)
{
    const std::string listing = compiled("progcomp", "BEGIN WHILE n DO n := 0; END.\n");
    const nlohmann::json json = server->post_json("/api/run", {{"listing", listing}, {"inputs", {{"N", 1}}}}).json();
    ASSERT_EQ(json["outcome"], "finished");
    EXPECT_EQ(json["variables"], (nlohmann::json{"N"}));
    EXPECT_EQ(json["code_start"], 0x100);
    std::vector<std::string> fields;
    // The space put in front makes an empty first field, which erase takes off again. Two spaces
    // in a row give an empty field, so a label keeps its place and fields[n] belongs to lines[n].
    std::istringstream code{" " + json["code"].get<std::string>()};
    for (std::string field; std::getline(code, field, ' ');) fields.push_back(field);
    fields.erase(fields.begin());
    const std::vector<std::string> lines = lines_of(listing);
    ASSERT_EQ(fields.size(), lines.size()) << json["code"];
    std::size_t bytes = 0;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        // A line with a tab and a semicolon is a comment and makes no bytes, like a label.
        const bool instruction = lines[at].starts_with('\t') && !lines[at].starts_with("\t;");
        EXPECT_EQ(fields[at].empty(), !instruction) << lines[at] << ": " << fields[at];
        // Two hex digits stand for one byte.
        bytes += fields[at].size() / 2;
    }
    const int n = json["addresses"][0];
    // With a single variable, its word comes right after the last byte of code: 30 bytes of code
    // would put it at 0x11E.
    EXPECT_EQ(n, 0x100 + static_cast<int>(bytes));
    // MOV AX,[N] reads the word at N's address, low byte first.
    char address[5];
    // For an address of 0x011E this writes "1E01".
    std::snprintf(address, sizeof address, "%02X%02X", n & 0xFF, n >> 8);
    const auto load = std::find(lines.begin(), lines.end(), "\tMOV   AX,[N]");
    ASSERT_NE(load, lines.end());
    // A1 is the opcode for loading AX from an address, so the whole field would read "A11E01" in
    // that case.
    EXPECT_EQ(fields[static_cast<std::size_t>(load - lines.begin())], "A1" + std::string{address});
}

TEST_F(RunApi, ReportsWhatTheEngineFound)
{
    const struct {
        std::string listing;
        nlohmann::json inputs;
        const char* outcome;
    } cases[] = {
        {compiled("spacedcomp", "a := 1 / b"), {{"B", 0}}, "division_fault"},
        {compiled("progcomp", "BEGIN x := 1 END.\n"), nlohmann::json::object(), "compile_error"},
        {compiled("barecomp", "a:=-1"), nlohmann::json::object(), "finished"},
    };
    for (const auto& test : cases) {
        const HttpReply reply = server->post_json("/api/run", {{"listing", test.listing}, {"inputs", test.inputs}});
        // A fault in the program that was run is not a fault of the request: the reply is still
        // 200, and the outcome field tells what happened.
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json()["outcome"], test.outcome) << test.listing;
    }
    const nlohmann::json negative =
        server->post_json("/api/run", {{"listing", compiled("barecomp", "a:=b")}, {"inputs", {{"B", -1}}}}).json();
    // Inputs may be negative, but values come back as unsigned words: -1 is 0xFFFF, which is
    // 65535.
    EXPECT_EQ(negative["values"]["A"], 65535);
}

// Names the assembler also knows run as the variables, with one note for them all.
TEST_F(RunApi, RunsAnAssemblerWordAsTheVariableWithANote)
{
    // The source is in lower case, while the inputs and the reply use the upper-case names found
    // in the listing.
    const nlohmann::json json =
        server->post_json("/api/run", {{"listing", compiled("barecomp", "si:=ah+1")}, {"inputs", {{"AH", 4}}}}).json();
    EXPECT_EQ(json["outcome"], "finished");
    // 4 + 1 stored in SI as a variable; the registers of the same names play no part.
    EXPECT_EQ(json["values"], (nlohmann::json{{"AH", 4}, {"SI", 5}}));
    EXPECT_EQ(json["notes"], (nlohmann::json{
                                 "variables AH and SI run as variables, but an assembler given the listing as written "
                                 "would read them as registers or keywords"}));
    // Without such names the field is still there, as an empty list.
    EXPECT_EQ(server->post_json("/api/run", {{"listing", compiled("barecomp", "a:=1")}}).json()["notes"],
              nlohmann::json::array());
}

TEST_F(RunApi, RefusesMalformedRequests)
{
    // Each message is compared in full, so its wording is part of what is held. The limits are
    // tried one step outside, 65536 and -32769. The number near 2 to the 64th would turn into -616
    // if it were read as signed, and so pass as a valid input. "A\0B" is given its length of 3, as
    // it would otherwise end at the null byte.
    const struct {
        nlohmann::json body;
        std::string message;
    } cases[] = {
        {{{"listing", 5}}, "listing must be a string"},
        {{{"listing", ""}, {"inputs", {1, 2}}}, "inputs must be an object of NAME: value"},
        {{{"listing", ""}, {"inputs", {{"n", 1}}}}, "input name n is not an upper-case variable name"},
        {{{"listing", ""}, {"inputs", {{std::string{"A\0B", 3}, 1}}}}, "input name A\\x00B is not an upper-case variable name"},
        {{{"listing", ""}, {"inputs", {{"\x1B[2J\\n", 1}}}}, "input name \\x1b[2J\\\\n is not an upper-case variable name"},
        // UTF-8 as it was given; a line end and a quote as in C.
        {{{"listing", ""}, {"inputs", {{"Z\xC3\xA4hler\n\"", 1}}}}, "input name Z\xC3\xA4hler\\n\\\" is not an upper-case variable name"},
        {{{"listing", ""}, {"inputs", {{"N", 65536}}}}, "input N must be an integer from -32768 to 65535"},
        {{{"listing", ""}, {"inputs", {{"N", 18446744073709551000u}}}}, "input N must be an integer from -32768 to 65535"},
        {{{"listing", ""}, {"inputs", {{"N", -32769}}}}, "input N must be an integer from -32768 to 65535"},
        {{{"listing", ""}, {"inputs", {{"N", "3"}}}}, "input N must be an integer from -32768 to 65535"},
        {{{"listing", ""}, {"max_steps", 0}}, "max_steps must be a positive integer"},
        {{{"listing", ""}, {"first_step", -1}}, "first_step must be an integer from 0 to max_steps - 1"},
        {{{"listing", ""}, {"first_step", "5"}}, "first_step must be an integer from 0 to max_steps - 1"},
        {{{"listing", ""}, {"max_steps", 10}, {"first_step", 10}}, "first_step must be an integer from 0 to max_steps - 1"},
    };
    for (const auto& test : cases) {
        const HttpReply reply = server->post_json("/api/run", test.body);
        // Every refusal is a 400 with a JSON body, so json() can read the message below.
        EXPECT_EQ(reply.status, 400) << test.body;
        EXPECT_EQ(reply.json()["message"], test.message) << test.body;
    }
}

}  // namespace
