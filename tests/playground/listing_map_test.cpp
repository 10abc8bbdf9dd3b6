#include <optional>

#include <gtest/gtest.h>

#include "listing_bytes.h"
#include "playground_server.h"
#include "run_program.h"

namespace {

// A source line and the listing lines it should own.
struct Owned {
    std::string source_line;
    std::vector<std::string> listing;
};

struct MapCase {
    const char* name;
    const char* compiler;
    std::vector<Owned> lines;
    bool final_line_end = true;
};

std::string source_of(const MapCase& test)
{
    std::string source;
    for (const Owned& line : test.lines) source += line.source_line + "\n";
    if (!test.final_line_end) source.pop_back();
    return source;
}

std::string lines_of(const std::string& listing, int first, int count)
{
    std::size_t at = 0;
    for (int line = 1; line < first; ++line) at = listing.find("\r\n", at) + 2;
    std::size_t end = at;
    for (int line = 0; line < count; ++line) end = listing.find("\r\n", end) + 2;
    return listing.substr(at, end - at);
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) bytes += line;
    return bytes;
}

class ListingMap : public SharedServer, public testing::WithParamInterface<MapCase> {};

TEST_P(ListingMap, GivesEachSourceLineTheListingLinesItProduced)
{
    const MapCase& test = GetParam();
    const HttpReply reply = server->post_json("/api/compile", compile_request(test.compiler, source_of(test)));
    ASSERT_EQ(reply.status, 200) << reply.body;
    const nlohmann::json json = reply.json();
    const std::string listing = json["listing"];
    ASSERT_EQ(json["map"].size(), test.lines.size());
    for (std::size_t at = 0; at < test.lines.size(); ++at) {
        const nlohmann::json& entry = json["map"][at];
        EXPECT_EQ(entry["source_line"], at + 1);
        EXPECT_EQ(lines_of(listing, entry["first"], entry["count"]), joined(test.lines[at].listing))
            << "source line " << at + 1 << ": " << test.lines[at].source_line;
    }
}

const std::vector<std::string> none;

INSTANTIATE_TEST_SUITE_P(
    NestedPrograms, ListingMap,
    testing::Values(
        MapCase{"WhileIfRepeatElse", "progcomp",
                {{"PROGRAM Nest;", none},
                 {"BEGIN", {comment_line("NEST")}},
                 {"  WHILE a DO",
                  {label("L0"), instr("MOV   AX,[A]"), instr("OR    AX,AX"), instr("JNZ   L2"), instr("JMP   L1"),
                   label("L2")}},
                 {"    IF b THEN",
                  {instr("MOV   AX,[B]"), instr("OR    AX,AX"), instr("JNZ   L5"), instr("JMP   L3"), label("L5")}},
                 {"      REPEAT", {label("L6")}},
                 {"        a := a - 1;",
                  {instr("MOV   AX,[A]"), instr("PUSH  AX"), instr("MOV   AX,1"), instr("POP   BX"),
                   instr("SUB   BX,AX"), instr("MOV   AX,BX"), instr("MOV   [A],AX")}},
                 {"      UNTIL a",
                  {instr("MOV   AX,[A]"), instr("OR    AX,AX"), instr("JNZ   L7"), instr("JMP   L6"), label("L7")}},
                 {"    ELSE", {instr("JMP   L4"), label("L3")}},
                 {"      b := 0;",
                  {instr("MOV   AX,0"), instr("MOV   [B],AX"), label("L4"), instr("JMP   L0"), label("L1")}},
                 {"END.", {exit_sequence()}}}},
        // A cut before "- b" stores Y at once; only the load is shared.
        MapCase{"CutBeforeAnOperator", "spacedcomp",
                {{"y := a", {instr("MOV   AX,[A]")}},
                 {"  - b",
                  {instr("PUSH  AX"), instr("MOV   AX,[B]"), instr("POP   BX"), instr("SUB   BX,AX"),
                   instr("MOV   AX,BX"), instr("MOV   [Y],AX")}}}},
        MapCase{"NestedParentheses", "spacedcomp",
                {{"x :=", none},
                 {"  (a +", {instr("MOV   AX,[A]"), instr("PUSH  AX")}},
                 {"   (b - 1)) * c",
                  {instr("MOV   AX,[B]"), instr("PUSH  AX"), instr("MOV   AX,1"), instr("POP   BX"),
                   instr("SUB   BX,AX"), instr("MOV   AX,BX"), instr("POP   BX"), instr("ADD   AX,BX"),
                   instr("PUSH  AX"), instr("MOV   AX,[C]"), instr("POP   BX"), instr("MUL   BX"),
                   instr("MOV   [X],AX")}}},
                false},
        // The bare scanner ends the statement at the first line end.
        MapCase{"BareStatementEndsAtTheLineEnd", "barecomp",
                {{"a:=(b+c)*d",
                  {instr("MOV   AX,[B]"), instr("PUSH  AX"), instr("MOV   AX,[C]"), instr("POP   BX"),
                   instr("ADD   AX,BX"), instr("PUSH  AX"), instr("MOV   AX,[D]"), instr("POP   BX"), instr("MUL   BX"),
                   instr("MOV   [A],AX")}},
                 {"x:=1", none}}},
        // Compile errors: lines past the stop own nothing.
        MapCase{"IfMissingItsElse", "progcomp",
                {{"BEGIN", {comment_line()}},
                 {"  IF a THEN",
                  {instr("MOV   AX,[A]"), instr("OR    AX,AX"), instr("JNZ   L2"), instr("JMP   L0"), label("L2")}},
                 {"    b := 1", {instr("MOV   AX,1"), instr("MOV   [B],AX")}},
                 {"END.", none}}}),
    [](const auto& test) { return std::string{test.param.name}; });

struct StopAt {
    std::size_t offset;
    int line, column;
};

struct StopCase {
    const char* name;
    const char* compiler;
    std::string source;
    std::string error;
    std::optional<StopAt> at;  // none where more than one prefix length is a boundary
};

class ErrorPosition : public SharedServer, public testing::WithParamInterface<StopCase> {};

TEST_P(ErrorPosition, IsWhereAPrefixFirstGivesTheWholeOutput)
{
    const StopCase& test = GetParam();
    const HttpReply reply = server->post_json("/api/compile", compile_request(test.compiler, test.source));
    ASSERT_EQ(reply.status, 200) << reply.body;
    const nlohmann::json json = reply.json();
    EXPECT_EQ(json["error"], test.error);
    const std::size_t offset = json["stopped_at"]["offset"];
    if (test.at) {
        EXPECT_EQ(json["stopped_at"],
                  (nlohmann::json{{"offset", test.at->offset}, {"line", test.at->line}, {"column", test.at->column}}));
    }
    ASSERT_GT(offset, 0u);
    EXPECT_EQ(run_program(compiler_path(test.compiler), test.source.substr(0, offset)).output, json["listing"]);
    EXPECT_NE(run_program(compiler_path(test.compiler), test.source.substr(0, offset - 1)).output, json["listing"]);
}

INSTANTIATE_TEST_SUITE_P(
    AllThreeCompilers, ErrorPosition,
    testing::Values(
        // The full scanner stops at the end of a prefix, so the prefix holds
        // the character after the last good token.
        StopCase{"MissingSemicolon", "progcomp", "BEGIN\n  x := 1\nEND.\n", "';' Expected", StopAt{15, 2, 9}},
        StopCase{"HeaderWithoutSemicolon", "progcomp", "PROGRAM x BEGIN END.\n", "';' Expected", StopAt{10, 1, 10}},
        // The ELSE test fails on the line end after line 3 as it does on the
        // N of END, while a cut after the E ends the file inside the token:
        // two prefix lengths give the whole output with a shorter one not.
        StopCase{"IfMissingItsElse", "progcomp", "BEGIN\n  IF a THEN\n    b := 1\nEND.\n", "'ELSE' Expected", {}},
        // The spaced and bare scanners read the end as a character of no
        // class, the same failure as the character that is there.
        StopCase{"MissingParenthesis", "spacedcomp", "a := (b\n  c)", "')' Expected", StopAt{7, 1, 7}},
        StopCase{"BlanksBeforeTheFault", "spacedcomp", "a :=\n\n   ;", "Integer Expected", StopAt{4, 1, 4}},
        StopCase{"SignAfterOperator", "barecomp", "a:=2*-3", "Integer Expected", StopAt{5, 1, 5}}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
