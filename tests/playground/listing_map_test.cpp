/*
 * Compiles small sources through the server and checks two parts of the JSON reply: the map from
 * source lines to listing lines, and the place, message and hint of a compile error. Both are
 * table-driven: a row of MapCase or StopCase is one run of the parameterized test above its table.
 * A map row keeps source and expected listing side by side; source_of builds the request from one
 * half, and joined builds the text that lines_of must cut from the real listing. An error row's
 * position is also checked by running the compiler directly on altered text.
 */
#include <gtest/gtest.h>

#include "listing_bytes.h"
#include "playground_server.h"
#include "run_program.h"

namespace {

// A source line and the listing lines it should own.
struct Owned {
    // Without its line end, which source_of adds.
    std::string source_line;
    // In listing order. The pieces are joined with nothing between them, so each must bring its
    // own line end.
    std::vector<std::string> listing;
};

struct MapCase {
    // Becomes part of the test's name, so it must be unique in its table and made of letters and
    // digits.
    const char* name;
    const char* compiler;
    std::vector<Owned> lines;
    bool final_line_end = true;
};

// googletest finds this overload through the type's namespace and prints the row's name in its
// reports; without it a failing row would show as raw bytes.
void PrintTo(const MapCase& row, std::ostream* out) { *out << row.name; }

std::string source_of(const MapCase& test)
{
    std::string source;
    for (const Owned& line : test.lines) source += line.source_line + "\n";
    // Takes off just the last "\n", so a row needs at least one line.
    if (!test.final_line_end) source.pop_back();
    return source;
}

// Cuts `count` lines out of the listing, starting at line `first`, counted from 1, with their line
// ends. In "A\r\nB\r\nC\r\n", first 2 and count 1 skip one line end to offset 3, find the next end
// at 6, and give "B\r\n". A count of 0 gives an empty string. The listing must hold at least first
// + count - 1 ended lines.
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

// The parameter interface hands each run its row through GetParam(); `server` comes from the base
// class.
class ListingMap : public SharedServer, public testing::WithParamInterface<MapCase> {};

TEST_P(ListingMap, GivesEachSourceLineTheListingLinesItProduced)
{
    const MapCase& test = GetParam();
    const HttpReply reply = server->post_json("/api/compile", compile_request(test.compiler, source_of(test)));
    // ASSERT, since a refusal has no listing or map to read. A source with a compile error, as in
    // the row IfMissingItsElse, must also answer 200.
    ASSERT_EQ(reply.status, 200) << reply.body;
    const nlohmann::json json = reply.json();
    const std::string listing = json["listing"];
    // Each source line needs an entry, even one that owns nothing. ASSERT keeps the loop from
    // indexing past a shorter map.
    ASSERT_EQ(json["map"].size(), test.lines.size());
    for (std::size_t at = 0; at < test.lines.size(); ++at) {
        const nlohmann::json& entry = json["map"][at];
        EXPECT_EQ(entry["source_line"], at + 1);
        // An entry names one unbroken run of listing lines. Comparing text rather than numbers
        // shows in a failure which instructions went to the wrong line. For a line that owns
        // nothing the expected text is empty, so a count above 0 fails.
        EXPECT_EQ(lines_of(listing, entry["first"], entry["count"]), joined(test.lines[at].listing))
            << "source line " << at + 1 << ": " << test.lines[at].source_line;
    }
}

// For source lines that produce no code of their own; their entry is still expected, with no
// listing lines.
const std::vector<std::string> none;

// Code belongs to the line being read when it was written, not to the statement it serves. In
// WhileIfRepeatElse, "b := 0;" also owns L4, the jump back to L0 and L1, because its semicolon is
// what closes both the IF and the WHILE. "ELSE" likewise owns the jump over the second branch and
// the label L3 that starts it. "PROGRAM Nest;" owns nothing: the comment line with the name NEST
// is written only at BEGIN.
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
        // The load of a and the PUSH that "-" calls for are both written
        // with "-" as the lookahead: both belong to a, the last character
        // read before it.
        MapCase{"OperatorOnTheNextLine", "spacedcomp",
                {{"y := a", {instr("MOV   AX,[A]"), instr("PUSH  AX")}},
                 {"  - b",
                  {instr("MOV   AX,[B]"), instr("POP   BX"), instr("SUB   BX,AX"),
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

struct StopCase {
    // Part of the test's name, as in MapCase: unique in the table, letters and digits only.
    const char* name;
    // Names the compiler twice over: in the request to the server and, through compiler_path, for
    // the direct run.
    const char* compiler;
    std::string source;
    // The compiler's own message, compared whole.
    std::string error;
    // Both count from 1. A tab is one column: in MissingSemicolonTabIndented the y after it stands
    // at column 2.
    int line, column;  // of the character the compiler stopped on, or of the end of the text
    // True when the text ran out, and the column is then one past the last character: "y := x -"
    // has 8 characters and stops at column 9. After a final line end the position is column 1 of
    // the next line, as in MissingEnd.
    bool at_end;
    // Only the beginning is compared, so a row can give a few words or the full sentence. Left
    // empty, it demands that the reply has no hint at all.
    std::string hint_start = "";  // empty: no hint
};

// Prints the row's name in test reports, as for MapCase.
void PrintTo(const StopCase& row, std::ostream* out) { *out << row.name; }

class ErrorPosition : public SharedServer, public testing::WithParamInterface<StopCase> {};

// Runs once for each row of the table below. It checks the reported error first, then repeats the
// compile outside the server with other text after the mark, to show that the position is where
// reading really ended.
TEST_P(ErrorPosition, MarksTheCharacterTheCompilerStoppedOn)
{
    const StopCase& test = GetParam();
    const HttpReply reply = server->post_json("/api/compile", compile_request(test.compiler, test.source));
    // A compile error is a normal result here: the reply is 200 and the error stands in the JSON.
    ASSERT_EQ(reply.status, 200) << reply.body;
    const nlohmann::json json = reply.json();
    EXPECT_EQ(json["error"], test.error);
    const nlohmann::json& at = json["stopped_at"];
    EXPECT_EQ(at["line"], test.line);
    EXPECT_EQ(at["column"], test.column);
    EXPECT_EQ(at["at_end"], test.at_end);
    // The hint must be null, not an empty string, when none is expected.
    if (test.hint_start.empty()) EXPECT_TRUE(json["hint"].is_null()) << json["hint"];
    else EXPECT_TRUE(json["hint"].get<std::string>().starts_with(test.hint_start)) << json["hint"];

    // The compiler read nothing past the mark: what follows it changes nothing.
    const std::size_t offset = at["offset"];
    // Rows that stop at the end of the text are left out: anything appended there would be read by
    // the compiler and could change the result.
    if (!test.at_end) {
        // Keeps the text up to `offset` and puts other characters in place of the rest; the same
        // listing must come out. For this to hold, the kept part has to include the character
        // stopped on: "y:=x**" followed by x still fails at the second *, while "y:=x*" followed
        // by x would have found its operand and written more code.
        EXPECT_EQ(run_program(compiler_path(test.compiler), test.source.substr(0, offset) + "x;=").output,
                  json["listing"]);
    }
}

// A depth of 2 gives "a := ((1))". The parentheses are balanced, so only the depth can be at
// fault. The first one stands at column 6, and number k at column 5 + k.
std::string deep_parentheses(int depth)
{
    return "a := " + std::string(static_cast<std::size_t>(depth), '(') + "1" + std::string(static_cast<std::size_t>(depth), ')');
}

// Ends with a blank because the rows append the idiom for their own operator directly. With the
// idiom added, the hint is compared far enough to show which operands were filled in.
const std::string comparison = "There are no comparison operators: a condition is true when it is not zero. ";
// Rows that lack an END compare this in full: "The text ended inside" alone also begins the hint
// for text that breaks off within a statement.
const std::string missing_end = "The text ended inside a block: is END. missing? The program ends with END and a period, "
                                "and each BEGIN with its own END.";

// The expected idioms rest on whole-number division: n / i is not zero exactly when i <= n, as 7 /
// 7 is 1 and 6 / 7 is 0. For i > n the divisor is n + 1: with n = 4, 5 / 5 is 1 but 4 / 5 is 0; at
// 65535 the sum would wrap to 0 in 16 bits. Some errors show later than the mistake: in
// SemicolonBeforeElse the word ELSE is taken for a variable's name, so the stop is at column 26,
// on the b where ":=" should follow.
INSTANTIATE_TEST_SUITE_P(
    LearnerMistakes, ErrorPosition,
    testing::Values(
        // The next statement's first letter is where the missing ';' shows.
        StopCase{"MissingSemicolon", "progcomp", "BEGIN\n  x := 1\nEND.\n", "';' Expected", 3, 1, false, "Every statement"},
        StopCase{"MissingSemicolonCrLf", "progcomp", "BEGIN\r\n  x := 1\r\nEND.\r\n", "';' Expected", 3, 1, false,
                 "Every statement"},
        StopCase{"MissingSemicolonTabIndented", "progcomp", "BEGIN\n\tx := 1\n\ty := 2;\nEND.\n", "';' Expected", 3, 2,
                 false, "Every statement"},
        StopCase{"HeaderWithoutSemicolon", "progcomp", "PROGRAM x BEGIN END.\n", "';' Expected", 1, 11, false},
        StopCase{"EqualsForAssign", "spacedcomp", "a = 1", "':=' Expected", 1, 3, false, "Assignment is written :="},
        StopCase{"EqualsForAssignBare", "barecomp", "a=1", "':' Expected", 1, 2, false, "Assignment is written :="},
        StopCase{"DigitInName", "progcomp", "BEGIN\n  x1 := 2;\nEND.\n", "':=' Expected", 2, 4, false,
                 "Names are letters only"},
        StopCase{"DigitInHeaderName", "progcomp", "PROGRAM test1;\nBEGIN\nEND.\n", "';' Expected", 1, 13, false,
                 "Names are letters only"},
        StopCase{"UnderscoreInName", "spacedcomp", "my_total := 1", "':=' Expected", 1, 3, false, "Names are letters only"},
        StopCase{"Percent", "progcomp", "BEGIN\n  r := a % b;\nEND.\n", "';' Expected", 2, 10, false, "The only operators"},
        StopCase{"Comment", "progcomp", "BEGIN\n  { add one }\n  x := x + 1;\nEND.\n", "Name Expected", 2, 3, false,
                 "There are no comments"},
        StopCase{"SemicolonBeforeElse", "progcomp", "BEGIN\n  IF a THEN b := 1; ELSE b := 2;\nEND.\n", "':=' Expected",
                 2, 26, false, "No ';' before ELSE"},
        StopCase{"BlankInBare", "barecomp", "y := x * x - 1", "':' Expected", 1, 2, false, "barecomp takes no blanks"},
        StopCase{"DoubledOperatorBare", "barecomp", "y:=x**2", "Integer Expected", 1, 6, false, "There is no **"},
        StopCase{"OperatorWithoutOperand", "spacedcomp", "y := x -", "Integer Expected", 1, 9, true, "The text ended"},
        StopCase{"OperatorBeforeSemicolon", "progcomp", "BEGIN\n  y := x - ;\nEND.\n", "Integer Expected", 2, 12,
                 false, "The - needs an operand"},
        StopCase{"SignAfterOperator", "progcomp", "BEGIN\n  x := 2 * -3;\nEND.\n", "Integer Expected", 2, 12, false,
                 "A sign may stand only"},
        StopCase{"SignAfterOperatorBare", "barecomp", "a:=2*-3", "Integer Expected", 1, 6, false, "A sign may stand only"},
        StopCase{"MissingParenthesis", "spacedcomp", "a := (b\n  c)", "')' Expected", 2, 3, false},
        StopCase{"MissingParenthesisAtTheEnd", "spacedcomp", "a := (b + c * 2", "')' Expected", 1, 16, true,
                 "The text ended inside"},
        StopCase{"MissingThen", "progcomp", "BEGIN\n  IF a b := 1;\nEND.\n", "'THEN' Expected", 2, 8, false},
        StopCase{"MisspelledThen", "progcomp", "BEGIN IF a THAN b := 1; END.\n", "'THEN' Expected", 1, 14, false},
        // A comparison: the idiom for it, with the learner's operands where each is a name or a number.
        StopCase{"ComparisonInCondition", "progcomp", "BEGIN\n  IF a = b THEN x := 1;\nEND.\n", "'THEN' Expected", 2,
                 8, false, comparison + "For a = b write IF a - b THEN BEGIN END ELSE and the statement."},
        StopCase{"AtMost", "progcomp", "BEGIN\n  WHILE i <= n DO i := i + 1;\nEND.\n", "'DO' Expected", 2, 11, false,
                 comparison + "For i <= n write n / i (i not 0)."},
        StopCase{"AtMostWithoutBlanks", "progcomp", "BEGIN\n  IF i<=10 THEN i := 0;\nEND.\n", "'THEN' Expected", 2, 7,
                 false, comparison + "For i <= 10 write 10 / i (i not 0)."},
        StopCase{"AtLeast", "progcomp", "BEGIN IF a >= b THEN x := 1; END.\n", "'THEN' Expected", 1, 12, false,
                 comparison + "For a >= b write a / b (b not 0)."},
        StopCase{"Above", "progcomp", "BEGIN\n  REPEAT i := i + 1; UNTIL i > n;\nEND.\n", "';' Expected", 2, 30, false,
                 comparison + "For i > n write i / (n + 1) (n not 65535)."},
        StopCase{"Below", "progcomp", "BEGIN WHILE i < n DO i := i + 1; END.\n", "'DO' Expected", 1, 15, false,
                 comparison + "For i < n write n / (i + 1) (i not 65535)."},
        StopCase{"Differs", "progcomp", "BEGIN IF a <> b THEN x := 1; END.\n", "'THEN' Expected", 1, 12, false,
                 comparison + "For a <> b write a - b."},
        StopCase{"ComparisonOfExpressions", "progcomp", "BEGIN IF i + 1 <= n * 2 THEN x := 1; END.\n",
                 "'THEN' Expected", 1, 16, false, comparison + "For a <= b write b / a (a not 0)."},
        StopCase{"ComparisonInParentheses", "progcomp", "BEGIN IF (i) = n THEN x := 1; END.\n", "'THEN' Expected", 1,
                 14, false, comparison + "For a = b write"},
        // What a Pascal learner writes first.
        // The word is VAR, but the compiler read on to the x after its blank.
        StopCase{"Declaration", "progcomp", "PROGRAM p;\nVAR x: integer;\nBEGIN\n  x := 1;\nEND.\n",
                 "BEGIN Expected", 2, 5, false, "There are no declarations: every name is a variable"},
        StopCase{"DeclarationInTheBlock", "progcomp", "BEGIN\n  var x : integer;\n  x := 1;\nEND.\n",
                 "':=' Expected", 2, 7, false, "There are no declarations"},
        StopCase{"Writeln", "progcomp", "BEGIN\n  x := 1;\n  writeln(x);\nEND.\n", "':=' Expected", 3, 10, false,
                 "There is no output statement: the run shows every variable's final value"},
        StopCase{"WriteWithoutParentheses", "progcomp", "BEGIN\n  WRITE;\nEND.\n", "':=' Expected", 2, 8, false,
                 "There is no output statement"},
        StopCase{"Mod", "progcomp", "BEGIN\n  r := 7 mod 2;\nEND.\n", "';' Expected", 2, 10, false,
                 "There is no mod or div: / divides whole numbers (7 / 2 is 3), and a mod b is a - a / b * b."},
        StopCase{"DivOnTheNextLine", "progcomp", "BEGIN\n  q := a\n    DIV b;\nEND.\n", "';' Expected", 3, 5, false,
                 "There is no mod or div"},
        StopCase{"NameStartingLikeMod", "progcomp", "BEGIN\n  r := 7 modulo;\nEND.\n", "';' Expected", 2, 10, false},
        StopCase{"MissingDo", "progcomp", "BEGIN\n  WHILE n n := n - 1;\nEND.\n", "'DO' Expected", 2, 11, false},
        StopCase{"MissingUntil", "progcomp", "BEGIN\n  REPEAT\n    n := n - 1;\nEND.\n", "':=' Expected", 4, 4, false,
                 "END stands where a statement starts"},
        StopCase{"IfMissingItsElse", "progcomp", "BEGIN IF a THEN b := 1 END.\n", "'ELSE' Expected", 1, 25, false},
        StopCase{"EndWithoutPeriod", "progcomp", "BEGIN\n  x := 1;\nEND\n", "'.' Expected", 4, 1, true,
                 "The program ends with END and a period"},
        StopCase{"MissingEnd", "progcomp", "BEGIN\n  x := 1;\n", "Name Expected", 3, 1, true, missing_end},
        StopCase{"MissingEndOfAnInnerBlock", "progcomp", "BEGIN\n  WHILE n DO\n  BEGIN\n    n := n - 1;\n  END;\n",
                 "Name Expected", 6, 1, true, missing_end},
        StopCase{"MissingEndAndSemicolon", "progcomp", "BEGIN\n  x := 1\n", "';' Expected", 3, 1, true, missing_end},
        StopCase{"PeriodWithNothingAfter", "progcomp", "BEGIN\nEND.", "Unexpected end of file", 2, 5, true,
                 "progcomp reads one character after the final period"},
        StopCase{"PeriodAtTheEndOfALongerProgram", "progcomp", "BEGIN\n  a := 1;\n  b := 2;\n  c := a + b;\nEND.",
                 "Unexpected end of file", 5, 5, true, "progcomp reads one character after the final period"},
        StopCase{"EndsInsideAStatement", "progcomp", "BEGIN\n  x := 1 +", "Unexpected end of file", 2, 11, true,
                 "The text ended inside"},
        StopCase{"ByteOrderMark", "progcomp", "\xEF\xBB\xBF" "BEGIN\nEND.\n", "Name Expected", 1, 1, false,
                 "The file starts with invisible bytes"},
        StopCase{"NothingAfterAssign", "spacedcomp", "a :=", "Integer Expected", 1, 5, true, "The text ended inside"},
        // The blanks after a word are skipped before the word is looked at:
        // the compiler had read the x when it found BEGN wrong.
        StopCase{"MisspelledBegin", "progcomp", "PROGRAM p;\nBEGN\n  x := 1;\nEND.\n", "BEGIN Expected", 3, 3, false}),
    [](const auto& test) { return std::string{test.param.name}; });

// Uses the fixture for its server only. A TEST_F has no row, so GetParam() must not be called
// here.
TEST_F(ErrorPosition, MarksTheParenthesisOneLevelTooDeep)
{
    const std::string source = deep_parentheses(234);
    const nlohmann::json json = server->post_json("/api/compile", compile_request("spacedcomp", source)).json();
    // ASSERT, because the position below means something only for this kind of stop; after another
    // one the column would belong to a different error. The listing is printed to show how far the
    // compiler got.
    ASSERT_EQ(json["stop"], 202) << json["listing"];
    // "a := " takes 5 columns, so the 234th and innermost parenthesis stands at column 239.
    EXPECT_EQ(json["stopped_at"]["column"], 5 + 234);
    // The 1 and the closing parentheses still follow, so the stop must not be reported as the end
    // of the text.
    EXPECT_EQ(json["stopped_at"]["at_end"], false);
}

}  // namespace
