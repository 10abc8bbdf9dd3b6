/*
 * Posts sources to /api/compile and compares the JSON reply with a direct run of the same compiler
 * on the same source. Listing and status are thus never written down here, while the error message
 * and stop number are, row by row. The table's tests run against the server their fixture
 * provides, and the tests of the trace and of refused requests each start one of their own. The
 * replies are parsed as JSON, so a change of field names shows here first.
 */
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "listing_bytes.h"
#include "playground_server.h"
#include "run_program.h"

namespace {

// A row sets the error, the stop or neither, and the one left empty must come back as JSON null.
// The name becomes the end of the test's name, so it must be unique and made of letters and
// digits.
struct CompileCase {
    const char* name;
    const char* compiler;
    std::string source;
    std::optional<std::string> error;
    std::optional<int> stop;
};

// GoogleTest finds this by the argument's type and uses it to print a failing row. It must stay in
// the namespace of CompileCase, or the rows are printed as raw bytes.
void PrintTo(const CompileCase& row, std::ostream* out) { *out << row.name; }

// The depth counts the blocks inside the outermost one, which is closed by the period: depth 1
// gives "BEGIN BEGIN END; END." and depth 60 has 61 BEGINs.
std::string nested_blocks(int depth)
{
    std::string source = "BEGIN ";
    for (int level = 0; level < depth; ++level) source += "BEGIN ";
    for (int level = 0; level < depth; ++level) source += "END; ";
    return source + "END.\n";
}

// Read in binary, so the compiler and the server get the file's line ends as they are. A file that
// cannot be opened gives an empty string, not an error.
std::string example(const char* name)
{
    std::ifstream in(std::string{EXAMPLES_FOLDER} + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The fixture's base is already a GoogleTest fixture, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class CompileApi : public SharedServer, public testing::WithParamInterface<CompileCase> {};

TEST_P(CompileApi, RepliesWithTheCompilersOwnBytesStatusAndMessage)
{
    const CompileCase& test = GetParam();
    const ProgramRun direct = run_program(compiler_path(test.compiler), test.source);
    const HttpReply reply = server->post_json("/api/compile", compile_request(test.compiler, test.source));
    // Ends the test before the body is parsed, and prints it, as a refusal has none of the fields
    // compared below.
    ASSERT_EQ(reply.status, 200) << reply.body;
    const nlohmann::json json = reply.json();
    EXPECT_EQ(json["listing"].get<std::string>(), direct.output);
    EXPECT_EQ(json["status"], direct.status);
    EXPECT_EQ(json["error"], test.error ? nlohmann::json(*test.error) : nlohmann::json(nullptr));
    EXPECT_EQ(json["stop"], test.stop ? nlohmann::json(*test.stop) : nlohmann::json(nullptr));
}

// The rows stand in pairs around a limit or a difference. Sixty nested blocks pass and 61 end with
// stop 202; byte 0x1a ends progcomp's input early but does no harm in spacedcomp's. In the literal
// "a:=b\x1a c" the blank also ends the hex escape, which would otherwise take in the c.
INSTANTIATE_TEST_SUITE_P(
    AllThreeCompilers, CompileApi,
    testing::Values(CompileCase{"GcdExample", "progcomp", example("gcd.pas"), {}, {}},
                    CompileCase{"SumExample", "progcomp", example("sum.pas"), {}, {}},
                    CompileCase{"MissingSemicolon", "progcomp", "BEGIN\n  x := 1\nEND.\n", "';' Expected", {}},
                    CompileCase{"PeriodAtTheVeryEnd", "progcomp", "BEGIN END.", "Unexpected end of file", {}},
                    CompileCase{"EmptyInput", "progcomp", "", "Unexpected end of file", {}},
                    CompileCase{"EndOfFileByte", "progcomp", "BEGIN END.\x1a\n", "Unexpected end of file", {}},
                    CompileCase{"NestingJustWithinTheStack", "progcomp", nested_blocks(60), {}, {}},
                    CompileCase{"NestingOneLevelTooDeep", "progcomp", nested_blocks(61), {}, 202},
                    CompileCase{"FrameExample", "spacedcomp", example("frame.txt"), {}, {}},
                    CompileCase{"CrLfLineEnds", "spacedcomp", "a :=\r\n  b\r\n", {}, {}},
                    CompileCase{"MissingAssignToken", "spacedcomp", "a = 1", "':=' Expected", {}},
                    CompileCase{"EndOfFileByteInTheData", "spacedcomp", "a:=b\x1a c", {}, {}},
                    CompileCase{"ParabolaExample", "barecomp", example("parabola.txt"), {}, {}},
                    CompileCase{"BlankBeforeColon", "barecomp", "a := b", "':' Expected", {}},
                    CompileCase{"SignAfterOperator", "barecomp", "a:=2*-3", "Integer Expected", {}}),
    [](const auto& test) { return std::string{test.param.name}; });

// The trace comes only when asked for, and is the trace variant's own:
// each listing line's reads in line_reads stand in it too.
TEST(CompileApiSteps, SendTheTraceOnlyWhenAsked)
{
    const PlaygroundServer server;
    const std::string source = "a := b + 1";
    const nlohmann::json plain = server.post_json("/api/compile", compile_request("spacedcomp", source)).json();
    EXPECT_FALSE(plain.contains("steps"));
    // One number for each of the six listing lines: the bytes read when it was written. The + is
    // byte 8 of the source, so two lines come out once it is read and the other four after the
    // last byte, the 10th.
    EXPECT_EQ(plain["line_reads"], nlohmann::json::array({8, 8, 10, 10, 10, 10}));
    nlohmann::json request = compile_request("spacedcomp", source);
    request["steps"] = true;
    const nlohmann::json stepped = server.post_json("/api/compile", request).json();
    EXPECT_EQ(stepped["steps_cut"], false);
    const std::string trace = stepped["steps"];
    EXPECT_TRUE(trace.starts_with("onepass-trace 1\n")) << trace.substr(0, 40);
    // The trace's first listing line has the same 8 as line_reads has first. The line ends on both
    // sides keep the text from matching inside a longer line.
    EXPECT_NE(trace.find("\nl 1 8\n"), std::string::npos);
    EXPECT_TRUE(trace.ends_with("\nexit 0 10\n")) << trace.substr(trace.size() - 40);
}

TEST(CompileApiRefusals, NamesWhatIsWrongWithTheRequest)
{
    const PlaygroundServer server;
    // Each body has one thing wrong, from text that does not parse to a field of the wrong type,
    // so the message can be traced to one check. A path is no more accepted as the compiler than
    // an unknown name.
    const struct {
        std::string body;
        std::string message;
    } cases[] = {
        {"{\"compiler\":", "the request body is not JSON"},
        {"[1,2]", "the request must be a JSON object"},
        {R"({"compiler":"cc","source":"x"})", "compiler must be one of barecomp, progcomp, spacedcomp"},
        {R"({"compiler":"/bin/sh","source":"x"})", "compiler must be one of barecomp, progcomp, spacedcomp"},
        {R"({"compiler":"progcomp","source":7})", "source must be a string"},
        {R"({"compiler":"progcomp","source":"x","steps":"yes"})", "steps must be true or false"},
    };
    for (const auto& test : cases) {
        const HttpReply reply = server.post("/api/compile", test.body);
        EXPECT_EQ(reply.status, 400) << test.body;
        EXPECT_EQ(reply.json()["message"], test.message) << test.body;
    }
}

}  // namespace
