#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "playground_server.h"
#include "run_program.h"

namespace {

std::string compiled(const char* compiler, const std::string& source)
{
    return run_program(compiler_path(compiler), source).output;
}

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
    for (std::size_t at = 0, end; (end = listing.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(listing.substr(at, end - at));
    return lines;
}

// A trace step is [line, ip, flags, ax, bx, dx, sp, changed stack words, variable, value].
enum StepField { line_at, ip_at, flags_at, ax_at, bx_at, dx_at, sp_at, stack_change_at, variable_at, value_at };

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

    const std::vector<std::string> lines = lines_of(listing);
    std::vector<std::pair<std::string, int>> writes;
    for (const nlohmann::json& step : json["trace"]) {
        const int line = step[line_at];
        ASSERT_TRUE(line >= 1 && line <= static_cast<int>(lines.size())) << step;
        EXPECT_EQ(lines[line - 1][0], '\t') << "a step on a label or outside the listing: " << step;
        if (step.size() == variable_at) continue;
        const std::string written = json["variables"][step[variable_at].get<std::size_t>()];
        writes.emplace_back(written, step[value_at]);
        EXPECT_EQ(lines[line - 1], "\tMOV   [" + written + "],AX");
        EXPECT_EQ(step[ax_at], step[value_at]);
    }
    const std::vector<std::pair<std::string, int>> expected{{"STEPS", 0}, {"N", 2}, {"STEPS", 1}, {"N", 1},
                                                            {"STEPS", 2}, {"N", 0}, {"STEPS", 3}};
    EXPECT_EQ(writes, expected);
}

TEST_F(RunApi, TraceShowsTheStackWhileALeftOperandWaits)
{
    const HttpReply reply =
        server->post_json("/api/run", {{"listing", compiled("barecomp", "a:=b-1")}, {"inputs", {{"B", 7}}}});
    const nlohmann::json trace = reply.json()["trace"];
    ASSERT_GE(trace.size(), 3u);
    // MOV AX,[B]; PUSH AX; MOV AX,1; POP BX: the push sends its word, the
    // steps after it nothing until the pop moves SP back.
    EXPECT_EQ(trace[0][ax_at], 7);
    EXPECT_EQ(trace[1][stack_change_at], (nlohmann::json{7}));
    EXPECT_EQ(trace[1][sp_at].get<int>() + 2, trace[0][sp_at].get<int>());
    EXPECT_EQ(trace[2][stack_change_at], nlohmann::json::array());
    EXPECT_EQ(trace[3][sp_at], trace[0][sp_at]);
    EXPECT_EQ(trace[3][bx_at], 7);
    EXPECT_EQ(reply.json()["values"]["A"], 6);
}

TEST_F(RunApi, TraceCarriesTheFlagsAndTheNextInstruction)
{
    // MOV AX,[A]; OR AX,AX; JNZ ...: with A = 0 the OR sets ZF, with 0x8000 SF.
    const std::string listing = compiled("progcomp", "BEGIN IF a THEN b := 1; END.\n");
    const nlohmann::json zero = server->post_json("/api/run", {{"listing", listing}, {"inputs", {{"A", 0}}}}).json();
    const nlohmann::json negative =
        server->post_json("/api/run", {{"listing", listing}, {"inputs", {{"A", 0x8000}}}}).json();
    constexpr int zero_flag = 1 << 6, sign_flag = 1 << 7, carry_flag = 1, overflow_flag = 1 << 11;
    EXPECT_EQ(zero["trace"][1][flags_at].get<int>() & (zero_flag | sign_flag | carry_flag | overflow_flag), zero_flag);
    EXPECT_EQ(negative["trace"][1][flags_at].get<int>() & (zero_flag | sign_flag), sign_flag);
    // Each step's IP is where the next step starts.
    EXPECT_EQ(zero["trace"][0][ip_at].get<int>() + 2, zero["trace"][1][ip_at].get<int>());
}

TEST_F(RunApi, TraceOfAPushLoopStaysWithinTheReplyBound)
{
    // Every step of this loop leaves hundreds of words on the stack.
    const std::string listing = "L0:\r\n\tPUSH  AX\r\n\tJMP   L0\r\n";
    const HttpReply reply = server->post_json("/api/run", {{"listing", listing}, {"max_steps", 10000}});
    ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 200);
    EXPECT_LE(reply.body.size(), 1'000'000u);
    const nlohmann::json json = reply.json();
    EXPECT_EQ(json["outcome"], "step_limit");
    EXPECT_EQ(json["trace"].size(), 10000u);
    EXPECT_EQ(json["trace_cut"], false);
    for (const nlohmann::json& step : json["trace"]) ASSERT_LE(step[stack_change_at].size(), 1u) << step;
}

TEST_F(RunApi, StopsAtTheStepLimitAndCutsTheTraceAtItsLimit)
{
    const std::string listing = countdown();
    const nlohmann::json limited =
        server->post_json("/api/run", {{"listing", listing}, {"inputs", {{"N", 60000}}}, {"max_steps", 1000}}).json();
    EXPECT_EQ(limited["outcome"], "step_limit");
    EXPECT_EQ(limited["trace"].size(), 1000u);
    EXPECT_EQ(limited["trace_cut"], false);

    const nlohmann::json cut =
        server->post_json("/api/run", {{"listing", listing}, {"inputs", {{"N", 20000}}}, {"max_steps", 99'000'000}})
            .json();
    EXPECT_EQ(cut["outcome"], "finished");
    EXPECT_EQ(cut["max_steps"], 1'000'000);
    EXPECT_EQ(cut["trace"].size(), 10000u);
    EXPECT_EQ(cut["trace_cut"], true);
    EXPECT_EQ(cut["values"]["STEPS"], 20000);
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
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json()["outcome"], test.outcome) << test.listing;
    }
    const nlohmann::json negative =
        server->post_json("/api/run", {{"listing", compiled("barecomp", "a:=b")}, {"inputs", {{"B", -1}}}}).json();
    EXPECT_EQ(negative["values"]["A"], 65535);
}

// A name the assembler also knows runs as the variable, with a note.
TEST_F(RunApi, RunsAnAssemblerWordAsTheVariableWithANote)
{
    const nlohmann::json json =
        server->post_json("/api/run", {{"listing", compiled("barecomp", "si:=ah+1")}, {"inputs", {{"AH", 4}}}}).json();
    EXPECT_EQ(json["outcome"], "finished");
    EXPECT_EQ(json["values"], (nlohmann::json{{"AH", 4}, {"SI", 5}}));
    EXPECT_EQ(json["notes"], (nlohmann::json{
                                 "variable AH runs as the variable, but an assembler given the listing as written "
                                 "would read AH as a register or keyword",
                                 "variable SI runs as the variable, but an assembler given the listing as written "
                                 "would read SI as a register or keyword"}));
    EXPECT_EQ(server->post_json("/api/run", {{"listing", compiled("barecomp", "a:=1")}}).json()["notes"],
              nlohmann::json::array());
}

TEST_F(RunApi, RefusesMalformedRequests)
{
    const struct {
        nlohmann::json body;
        std::string message;
    } cases[] = {
        {{{"listing", 5}}, "listing must be a string"},
        {{{"listing", ""}, {"inputs", {1, 2}}}, "inputs must be an object of NAME: value"},
        {{{"listing", ""}, {"inputs", {{"n", 1}}}}, "input name n is not an upper-case variable name"},
        {{{"listing", ""}, {"inputs", {{std::string{"A\0B", 3}, 1}}}}, "input name A\\x00B is not an upper-case variable name"},
        {{{"listing", ""}, {"inputs", {{"\x1B[2J\\n", 1}}}}, "input name \\x1B[2J\\\\n is not an upper-case variable name"},
        {{{"listing", ""}, {"inputs", {{"N", 65536}}}}, "input N must be an integer from -32768 to 65535"},
        {{{"listing", ""}, {"inputs", {{"N", 18446744073709551000u}}}}, "input N must be an integer from -32768 to 65535"},
        {{{"listing", ""}, {"inputs", {{"N", -32769}}}}, "input N must be an integer from -32768 to 65535"},
        {{{"listing", ""}, {"inputs", {{"N", "3"}}}}, "input N must be an integer from -32768 to 65535"},
        {{{"listing", ""}, {"max_steps", 0}}, "max_steps must be a positive integer"},
    };
    for (const auto& test : cases) {
        const HttpReply reply = server->post_json("/api/run", test.body);
        EXPECT_EQ(reply.status, 400) << test.body;
        EXPECT_EQ(reply.json()["message"], test.message) << test.body;
    }
}

}  // namespace
