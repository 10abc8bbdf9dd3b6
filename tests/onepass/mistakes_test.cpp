// A learner's mistakes through `onepass check`, each with the diagnostic
// it must print: FILE:LINE:COLUMN: error: MESSAGE, the source line, the
// caret, and the hint where there is one.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "byte_difference.h"
#include "learner_mistakes.h"
#include "onepass_runs.h"

namespace {

const std::vector<Mistake> mistakes = learner_mistakes();

// Escaped, so that line ends, tabs and bytes that are no text can be told apart in a failure
// message.
std::string described(const Mistake& mistake)
{
    return std::string{mistake.compiler} + " on " + c_escaped(mistake.source);
}

TEST(Mistakes, EachPrintsItsPositionSourceLineCaretAndHint)
{
    // One folder serves the whole table; mistake.pas is written anew for each entry, just before
    // the run that reads it.
    const ScratchFolder folder;
    for (const Mistake& mistake : mistakes) {
        const std::string file = folder.file("mistake.pas", mistake.source);
        const ProgramRun run = run_onepass({"check", "--compiler", mistake.compiler, file});
        EXPECT_EQ(run.status, 1) << described(mistake);
        // The diagnostic belongs on standard error alone.
        EXPECT_EQ(run.output, "") << described(mistake);
        // The table leaves the file name out because the scratch folder's path is known only here.
        const std::string expected = file + ":" + mistake.diagnostic;
        EXPECT_EQ(run.errors, expected) << described(mistake) << "\n" << describe_difference(expected, run.errors);
    }
}

// The text form's first line and its hint, taken apart.
nlohmann::json fields_of(const std::string& file, const std::string& diagnostic)
{
    // In "3:10: error: 'DO' Expected" the colons are at 1 and 4, so the line is the one character
    // before the first and the column the 4 - 1 - 1 = 2 characters between them.
    const std::size_t first_colon = diagnostic.find(':'), second_colon = diagnostic.find(':', first_colon + 1);
    const std::size_t message_start = diagnostic.find("error: ") + 7;
    // The first "hint: " anywhere in the text is taken, so no source line in the table may contain
    // those characters.
    const std::size_t hint_start = diagnostic.find("hint: ");
    // A diagnostic without a hint must still give the field, as null. The 7 taken off the hint's
    // length are the 6 characters of "hint: " and the final line end: "hint: abc\n" has 10, which
    // leaves 3.
    return {{"kind", "error"},
            {"file", file},
            {"line", std::stoi(diagnostic.substr(0, first_colon))},
            {"column", std::stoi(diagnostic.substr(first_colon + 1, second_colon - first_colon - 1))},
            {"message", diagnostic.substr(message_start, diagnostic.find('\n') - message_start)},
            {"hint", hint_start == std::string::npos
                         ? nlohmann::json(nullptr)
                         : nlohmann::json(diagnostic.substr(hint_start + 6, diagnostic.size() - hint_start - 7))}};
}

// Reuses the table of the text form, so both forms are held to the same position, message and hint
// for each mistake.
TEST(Mistakes, AsJsonEachIsOneObjectOnOneLine)
{
    const ScratchFolder folder;
    for (const Mistake& mistake : mistakes) {
        const std::string file = folder.file("mistake.pas", mistake.source);
        const ProgramRun run = run_onepass({"check", "-c", mistake.compiler, "--diagnostics-format=json", file});
        EXPECT_EQ(run.status, 1) << described(mistake);
        // Fatal, because on empty output the size() - 1 of the next check would wrap round.
        ASSERT_TRUE(run.errors.ends_with('\n')) << described(mistake) << run.errors;
        // The first line end being the last byte means there is exactly one line.
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << described(mistake) << run.errors;
        // Compared as parsed values, so the order of the keys and the spacing between them are
        // free.
        EXPECT_EQ(nlohmann::json::parse(run.errors), fields_of(file, mistake.diagnostic)) << described(mistake);
    }
}

// Nesting one level past what the compiler's stack holds stops it at the
// opening that does not fit.
TEST(Mistakes, NestingTooDeepIsTheCompilersStackStop)
{
    const ScratchFolder folder;
    // line is the source line the diagnostic shows; line_number and column are where it places the
    // stop, both counted from 1.
    struct Deep {
        const char* compiler;
        std::string source, line;
        int line_number, column;
    };
    // The 234 openings follow the five characters of "x := ", so the last of them is in column 5 +
    // 234 = 239. Without the blanks only three characters come before them, which gives 237.
    const std::string spaced = "x := " + std::string(234, '(') + "1" + std::string(234, ')');
    const std::string bare = "x:=" + std::string(234, '(') + "1" + std::string(234, ')');
    std::string blocks = "BEGIN\n";
    for (int depth = 1; depth <= 61; ++depth) blocks += "BEGIN\n";
    for (int depth = 1; depth <= 61; ++depth) blocks += "END;\n";
    blocks += "END.\n";
    for (const Deep& deep : {Deep{"spacedcomp", spaced + "\n", spaced, 1, 5 + 234},
                             Deep{"barecomp", bare + "\n", bare, 1, 3 + 234},
                             Deep{"progcomp", blocks, "END;", 63, 1}}) {
        const std::string file = folder.file("deep.pas", deep.source);
        const ProgramRun run = run_onepass({"check", "-c", deep.compiler, file});
        EXPECT_EQ(run.status, 1) << deep.compiler;
        const std::string number = std::to_string(deep.line_number);
        // The number is padded to five places, four blanks before 1 and three before 63, to line
        // up with the caret line. It must not have more than five digits, or the count of blanks
        // would wrap round.
        const std::string expected = file + ":" + number + ":" + std::to_string(deep.column) +
                                     ": error: nesting too deep for the compiler's stack (run-time error 202)\n" +
                                     std::string(5 - number.size(), ' ') + number + " | " + deep.line + "\n" +
                                     caret_at(static_cast<std::size_t>(deep.column - 1));
        EXPECT_EQ(run.errors, expected) << deep.compiler << "\n" << describe_difference(expected, run.errors);
    }
}

// A compile that ends well before text it never read: the listing is
// good, the status 0, and a note says where the compiler stopped reading.
TEST(Mistakes, TextAfterWhatTheCompilerReadIsNoted)
{
    const ScratchFolder folder;
    // The column is that of the first text left unread. In x := 3.5 the 3 is column 6, so the note
    // points at 7. Blanks matter to barecomp, whose unread text starts with one, while the
    // progcomp note skips the tab after END. and starts at x. Only the rest of that line is
    // quoted; further lines become "and what follows".
    const struct {
        const char* compiler;
        std::string source;
        std::string note;  // what follows "onepass: note: FILE:", or nothing
    } cases[] = {
        {"spacedcomp", "x := 3.5\n", "1:7: spacedcomp stops reading here, so \".5\" is not compiled\n"},
        {"barecomp", "x:=1 + 2", "1:5: barecomp stops reading here, so \" + 2\" is not compiled\n"},
        {"spacedcomp", "x := (1 + 2))\ny := 3\n",
         "1:13: spacedcomp stops reading here, so \")\" and what follows is not compiled\n"},
        {"progcomp", "BEGIN\n x := 1;\nEND.\tx := 2;\n",
         "3:6: progcomp stops reading here, so \"x := 2;\" is not compiled\n"},
        // Read to the end, or only blanks after what was read.
        {"spacedcomp", "x := 3", ""},
        {"spacedcomp", "x := 3 \r\n\n\t", ""},
        {"barecomp", "x:=3\r\n", ""},
        {"progcomp", "BEGIN\n x := 1;\nEND.\n\n", ""},
    };
    for (const auto& test : cases) {
        // Names the case in every failure up to the end of this round, so the checks below need no
        // text of their own.
        SCOPED_TRACE(std::string{test.compiler} + " on " + c_escaped(test.source));
        const std::string file = folder.file("unread.pas", test.source);
        // An empty note stands for no output at all, not for a prefix with nothing after it.
        const std::string note = test.note.empty() ? "" : "onepass: note: " + file + ":" + test.note;
        const ProgramRun check = run_onepass({"check", "-c", test.compiler, file});
        EXPECT_EQ(check.status, 0);
        EXPECT_EQ(check.output, "");
        EXPECT_EQ(check.errors, note);
        // Every command that compiles the file says so before its work.
        const ProgramRun run = run_onepass({"run", "-c", test.compiler, file});
        EXPECT_EQ(run.status, 0) << run.errors;
        // Equality also shows that the note is printed once and that the run adds nothing to
        // standard error.
        EXPECT_EQ(run.errors, note);
    }
}

}  // namespace
