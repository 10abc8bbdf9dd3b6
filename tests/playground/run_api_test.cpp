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
        const int line = step["line"];
        ASSERT_TRUE(line >= 1 && line <= static_cast<int>(lines.size())) << step;
        EXPECT_EQ(lines[line - 1][0], '\t') << "a step on a label or outside the listing: " << step;
        if (step["written"].is_null()) continue;
        writes.emplace_back(step["written"], step["value"]);
        EXPECT_EQ(lines[line - 1], "\tMOV   [" + step["written"].get<std::string>() + "],AX");
        EXPECT_EQ(step["ax"], step["value"]);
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
    // MOV AX,[B]; PUSH AX; MOV AX,1; ...
    EXPECT_EQ(trace[0]["ax"], 7);
    EXPECT_EQ(trace[1]["stack"], (nlohmann::json{7}));
    EXPECT_EQ(trace[1]["sp"].get<int>() + 2, trace[0]["sp"].get<int>());
    EXPECT_EQ(reply.json()["values"]["A"], 6);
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

TEST_F(RunApi, RefusesMalformedRequests)
{
    const struct {
        nlohmann::json body;
        std::string message;
    } cases[] = {
        {{{"listing", 5}}, "listing must be a string"},
        {{{"listing", ""}, {"inputs", {1, 2}}}, "inputs must be an object of NAME: value"},
        {{{"listing", ""}, {"inputs", {{"n", 1}}}}, "input name n is not an upper-case variable name"},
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
