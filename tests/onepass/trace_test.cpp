// `onepass trace`: the compile told one event a line, each read byte at its
// line and column, each listing line with its text, each frame with the
// routine stack; as text and as JSON lines.

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <unistd.h>
#include <sstream>

#include <nlohmann/json.hpp>

#include "files.h"
#include "onepass_runs.h"

namespace {

// A piece counts as a line once its terminator is found, so text after the last terminator is
// dropped and empty text gives no lines: "a\nb" gives "a" alone.
std::vector<std::string> lines_of(const std::string& text, const std::string& end = "\n")
{
    std::vector<std::string> lines;
    for (std::size_t start = 0, at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
        lines.push_back(text.substr(start, at - start));
    return lines;
}

// "L:C" of each byte of the text, a tab or a line end one column.
std::vector<std::string> positions_of(const std::string& text)
{
    // The position is taken before the byte moves it on, so a line end belongs to the line it
    // closes. In "BEGIN\n\tx" the line end is at 1:6, the tab at 2:1 and x at 2:2.
    std::vector<std::string> positions;
    int line = 1, column = 1;
    for (const char c : text) {
        positions.push_back(std::to_string(line) + ":" + std::to_string(column));
        if (c == '\n') ++line, column = 1;
        else ++column;
    }
    return positions;
}

// Gives the byte as the trace writes it between apostrophes, which is why an apostrophe itself is
// escaped. A byte not named here stands for itself, so a new case with another control byte may
// need a line here.
std::string spelled(char c)
{
    if (c == '\n') return "\\n";
    if (c == '\t') return "\\t";
    if (c == '\'') return "\\'";
    return std::string(1, c);
}

// One compile to trace, with what the trace must show of it. The two statuses can differ: onepass
// may end with 1 where the compiler's own exit is told as 0.
struct TraceCase {
    const char* compiler;
    std::string source;
    std::size_t bytes_read;   // what the compiler reads before it ends
    int status;               // onepass's
    const char* last_events;  // the trace's last lines but the listing's
};

// The first source is given up at the apostrophe, its 13th byte: six for "BEGIN" and its line end,
// then the tab and "x := " for six more. The second is read whole, 24 bytes. The third has 240
// bytes and stops with 5 + 234 = 239 read, so the last parenthesis is read and the 1 after it is
// not.
const std::vector<TraceCase> cases = {
    {"progcomp", "BEGIN\n\tx := 'a';\nEND.\n", 13, 1, "exit 0 after 13 bytes\n"},
    {"progcomp", "BEGIN\n\tx := x + 1;\nEND.\n", 24, 0, "exit 0 after 24 bytes\n"},
    {"spacedcomp", "x := " + std::string(234, '(') + "1", 239, 1, "stop 202 at "},
    {"barecomp", "a:=1", 4, 0, "exit 0 after 4 bytes\n"},
};

TEST(Trace, TellsEachByteReadWhereItStandsAndEachListingLineWithItsText)
{
    const ScratchFolder folder;
    // Both patterns must match a whole line, so other events fall through both tests below. The
    // greedy group in the second runs to the last quote, which keeps quotes inside the listing
    // text.
    const std::regex read{"read ([0-9]+:[0-9]+) '(.+)'"}, listing_line{"line ([0-9]+) at [0-9]+:[0-9]+ \"(.*)\""};
    for (const TraceCase& test : cases) {
        const std::string file = folder.file("traced.pas", test.source);
        const ProgramRun run = run_onepass({"trace", "-c", test.compiler, file});
        EXPECT_EQ(run.status, test.status) << test.compiler << " " << test.source << run.errors;
        // Standard error must hold something exactly when onepass fails.
        EXPECT_EQ(run.errors.empty(), test.status == 0) << run.errors;

        const std::vector<std::string> positions = positions_of(test.source);
        std::vector<std::string> reads, shown_listing;
        for (const std::string& line : lines_of(run.output)) {
            std::smatch match;
            if (std::regex_match(line, match, read)) reads.push_back(match[1].str() + " " + match[2].str());
            if (std::regex_match(line, match, listing_line)) shown_listing.push_back(match[2]);
        }
        // This one is an ASSERT because the loop below indexes the positions and the source by the
        // number of reads, and more reads than bytes would run past both.
        ASSERT_EQ(reads.size(), test.bytes_read) << test.compiler << " " << test.source;
        for (std::size_t at = 0; at < reads.size(); ++at)
            EXPECT_EQ(reads[at], positions[at] + " " + spelled(test.source[at])) << test.compiler << " byte " << at;

        // The expected listing comes from running the compiler directly on the same source. Its
        // lines end with CR LF, and splitting on both characters keeps the CR out of the
        // comparison.
        std::vector<std::string> listing = lines_of(run_program(compiler_path(test.compiler), test.source).output, "\r\n");
        // The stop message is no listing line.
        if (!listing.empty() && listing.back().starts_with("Runtime error ")) listing.pop_back();
        // Tabs and bells are respelled as the trace spells them. Each loop ends because the
        // replacement, a backslash and a letter, does not hold the character searched for.
        for (std::string& line : listing) {
            for (std::size_t tab; (tab = line.find('\t')) != std::string::npos;) line.replace(tab, 1, "\\t");
            for (std::size_t bell; (bell = line.find('\a')) != std::string::npos;) line.replace(bell, 1, "\\a");
        }
        EXPECT_EQ(shown_listing, listing) << test.compiler << " " << test.source;
        EXPECT_NE(run.output.find(test.last_events), std::string::npos) << run.output.substr(run.output.size() - 200);
    }
}

// Rebuilds the routine stack from the enter and leave lines alone, and compares it after each one
// with the stack that line shows.
TEST(Trace, EachFrameShowsTheRoutineStackAfterIt)
{
    const ScratchFolder folder;
    const std::string file = folder.file("sum.pas", "BEGIN\n s := (1 + 2) * 3;\nEND.\n");
    const ProgramRun run = run_onepass({"trace", file});
    ASSERT_EQ(run.status, 0) << run.errors;
    // Group 2 is the routine and group 5 the stack after the colon. When the stack is empty the
    // optional part is absent, and group 5 then reads as the empty string.
    const std::regex frame{"(enter|leave) ([a-z_]+)( [0-9]+)?(: (.*))?"};
    std::vector<std::string> stack;
    std::size_t frames = 0;
    for (const std::string& line : lines_of(run.output)) {
        std::smatch match;
        if (!std::regex_match(line, match, frame)) continue;
        ++frames;
        if (match[1] == "enter") stack.push_back(match[2]);
        else {
            // back() on an empty vector is undefined, so a leave without its enter has to end the
            // test here.
            ASSERT_FALSE(stack.empty()) << line;
            EXPECT_EQ(stack.back(), match[2]) << line;
            stack.pop_back();
        }
        std::string shown;
        // At most the eight innermost routines are shown, outermost of them first. With 11 on the
        // stack the walk starts at index 3 and the text begins "(3 more) > ".
        for (std::size_t at = stack.size() > 8 ? stack.size() - 8 : 0; at < stack.size(); ++at)
            shown += (shown.empty() ? "" : " > ") + stack[at];
        if (stack.size() > 8) shown = "(" + std::to_string(stack.size() - 8) + " more) > " + shown;
        EXPECT_EQ(match[5].str(), shown) << line;
    }
    // Lines that do not match are skipped, so without this count a changed line format would let
    // the test pass with nothing compared.
    EXPECT_GT(frames, 100u);
    EXPECT_TRUE(stack.empty());
}

TEST(Trace, AsJsonLinesTheSameEvents)
{
    const ScratchFolder folder;
    const std::string source = "BEGIN\n x := 1;\nEND.\n";
    const std::string file = folder.file("one.pas", source);
    const ProgramRun text = run_onepass({"trace", file});
    const ProgramRun json = run_onepass({"trace", "--json", file});
    ASSERT_EQ(json.status, 0) << json.errors;
    const std::vector<std::string> text_lines = lines_of(text.output), json_lines = lines_of(json.output);
    ASSERT_EQ(json_lines.size(), text_lines.size());
    std::size_t frames = 0;
    for (std::size_t at = 0; at < json_lines.size(); ++at) {
        const nlohmann::json event = nlohmann::json::parse(json_lines[at]);
        const std::string kind = event.at("event");
        // Maps each JSON event kind to the first word of its text line. The names differ for
        // read_end and end_seen, whose text lines begin with "read" and "end".
        const std::map<std::string, std::string> text_word = {{"read", "read"}, {"read_end", "read"}, {"end_seen", "end"},
                                                              {"enter", "enter"}, {"leave", "leave"}, {"line", "line"},
                                                              {"exit", "exit"}};
        ASSERT_TRUE(text_word.contains(kind)) << json_lines[at];
        EXPECT_TRUE(text_lines[at].starts_with(text_word.at(kind) + " ")) << text_lines[at] << " / " << json_lines[at];
        if (kind == "read") {
            const std::size_t offset = event.at("offset");
            // The byte is told as a number from 0 to 255, hence the cast from a char that may be
            // signed.
            EXPECT_EQ(event.at("byte"), static_cast<unsigned char>(source[offset]));
            EXPECT_EQ(std::to_string(int(event.at("line"))) + ":" + std::to_string(int(event.at("column"))),
                      positions_of(source)[offset]);
        }
        if (kind == "enter") {
            // The count changes before it is compared, so an event carries the depth after it: the
            // first enter tells 1 and the last leave 0.
            EXPECT_EQ(event.at("frames"), ++frames) << json_lines[at];
        }
        if (kind == "leave") {
            EXPECT_EQ(event.at("frames"), --frames) << json_lines[at];
        }
        // The JSON stack leaves out the outer routines and tells them by the frame count, so the
        // prefix is rebuilt from that: 11 frames give "(3 more)" before the names.
        if (kind == "enter" || kind == "leave") {
            // The same routines as the text line's stack, innermost last.
            std::string stack = frames > 8 ? "(" + std::to_string(frames - 8) + " more)" : "";
            for (const std::string routine : event.at("stack")) stack += (stack.empty() ? "" : " > ") + routine;
            EXPECT_TRUE(text_lines[at].ends_with(stack.empty() ? std::string{} : ": " + stack))
                << text_lines[at] << " / " << json_lines[at];
        }
    }
    // The offset is the whole source: 6 bytes, 9 and 5 for its three lines.
    EXPECT_EQ(json_lines.back(), R"({"event":"exit","status":0,"offset":20})");
}

// A reader that has gone (onepass trace | head) ends onepass as it ends
// other tools: by SIGPIPE, with nothing on standard error.
TEST(Trace, ToAClosedPipeEndsQuietlyBySigpipe)
{
    const ScratchFolder folder;
    const std::string file = folder.file("one.pas", "BEGIN\n x := 1;\nEND.\n");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The read end is closed before the child starts, so its first write already finds no reader
    // and no timing is involved.
    close(ends[0]);
    const int errors = anonymous_file();
    const pid_t child = start_program(onepass_path(), {"trace", file}, STDIN_FILENO, ends[1], errors);
    // The child has its own copy of the write end by now, and this process has no more use for it.
    close(ends[1]);
    const ProgramRun run = await_program(child, std::chrono::seconds(20), errors, errors);
    close(errors);
    EXPECT_EQ(run.signal, SIGPIPE) << "status " << run.status;
    EXPECT_EQ(run.errors, "");
}

TEST(Trace, WithoutItsTraceVariantOnepassSaysSo)
{
    const ScratchFolder folder;
    const std::string file = folder.file("one.pas", "BEGIN\nEND.\n");
    // The expected message names libexec beside the copy's own bin folder, so the search starts
    // from where the program lies. Running it from a scratch folder holding just the two copied
    // programs leaves the trace variant out.
    const std::filesystem::path onepass = folder.path() / "bin" / "onepass";
    std::filesystem::create_directories(onepass.parent_path());
    std::filesystem::copy_file(onepass_path(), onepass);
    std::filesystem::copy_file(compiler_path("progcomp"), folder.path() / "bin" / "progcomp");
    const ProgramRun run = run_program(onepass, "", {.arguments = {"trace", file}});
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(run.errors, "onepass: progcomp_trace not found: " +
                              (folder.path() / "libexec/onepass-compilers/progcomp_trace").string() +
                              ": No such file or directory\n");
}

}  // namespace
