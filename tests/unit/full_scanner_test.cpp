// The full scanner on its own, before any program uses it: fed from a file
// on standard input, as the programs are.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "files.h"
#include "runtime.h"
#include "scanner.h"

namespace {

// One call of the scanner and what it must give.
struct Step {
    // The call decides which of the other members counts; the helpers below leave the rest empty
    // or 0.
    enum class Call { start, next_char, token, name, number } call;
    std::string text;         // the token required, or the name it must give
    std::int16_t number = 0;  // the number it must give
};

Step start() { return {Step::Call::start, "", 0}; }
Step next() { return {Step::Call::next_char, "", 0}; }
Step token(std::string text) { return {Step::Call::token, std::move(text), 0}; }
Step name(std::string text) { return {Step::Call::name, std::move(text), 0}; }
Step number(std::int16_t value) { return {Step::Call::number, "", value}; }

// A token has no expectation of its own: require_token ends the process on a mismatch, so coming
// back from it is the success.
void take(const Step& step)
{
    switch (step.call) {
    case Step::Call::start: start_scanner(); break;
    case Step::Call::next_char: next_char(); break;
    case Step::Call::token: require_token(step.text); break;
    case Step::Call::name: EXPECT_EQ(scan_name().view(), step.text); break;
    case Step::Call::number: EXPECT_EQ(scan_number(), step.number); break;
    }
}

// The steps, then the lookahead they leave; a row with a stopping step
// expects that step to end the process with status 0. The output is all
// that reached standard output.
struct ScanCase {
    // Also the test's name in the suite, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    std::string input;
    std::vector<Step> steps;
    // Left empty where start-up itself stops and there is no lookahead to check.
    std::optional<char> lookahead;
    std::optional<Step> stopping;
    std::string output;
};

// Keeps the test output to the row's name rather than a dump of its members.
void PrintTo(const ScanCase& row, std::ostream* os)
{
    *os << row.name;
}

const std::string end_of_file_report = "\r\n\aError: Unexpected end of file.\r\n";

// Numbers wrap to 16 bits: 99999 less 65536 is 34463, and less 65536 again is -31073. The literal
// with byte 26 is split in two because the hex escape would otherwise take the c and d as further
// digits.
const std::vector<ScanCase> scan_cases = {
    {"start_up_skips_leading_blanks", " \t\r\n  begin ", {start()}, 'b', {}, ""},
    {"fixed_token_matches_the_lookahead_upper_cased", "tHeN  x", {start(), token("THEN")}, 'x', {}, ""},
    {"token_matches_a_prefix_and_leaves_the_rest", "ELSEX ", {start(), token("ELSE")}, 'X', {}, ""},
    {"name_is_upper_cased_and_ends_at_a_digit", "aBc1 ", {start(), name("ABC")}, '1', {}, ""},
    {"name_keeps_255_letters_and_consumes_the_rest", std::string(300, 'k') + "  ; ",
     {start(), name(std::string(255, 'K'))}, ';', {}, ""},
    {"number_wraps_at_every_step", "32767 32768 65535 65536 0099999 ",
     {start(), number(32767), number(-32768), number(-1), number(0), number(-31073)}, ' ', {}, ""},
    {"skipping_blanks_at_the_end_keeps_the_last_blank", "x \r\n", {start(), name("X")}, '\n', {}, ""},
    {"reading_past_the_last_byte_stops", "x", {start()}, 'x', next(), end_of_file_report},
    {"byte_26_counts_as_the_end", "ab\x1a" "cd", {start(), next()}, 'b', next(), end_of_file_report},
    {"empty_input_stops_at_start_up", "", {}, {}, start(), end_of_file_report},
    {"mismatch_names_the_whole_token", "DX", {start()}, 'D', token("DO"), "\r\n\aError: 'DO' Expected.\r\n"},
};

class FullScanner : public testing::TestWithParam<ScanCase> {
protected:
    // The scanner works on the process's real standard streams, so both are saved here and put
    // back in TearDown; otherwise the next test would inherit them.
    void SetUp() override
    {
        saved_input_ = dup(STDIN_FILENO);
        saved_output_ = dup(STDOUT_FILENO);
        output_ = anonymous_file();
        dup2(output_, STDOUT_FILENO);
    }

    void TearDown() override
    {
        dup2(saved_input_, STDIN_FILENO);
        dup2(saved_output_, STDOUT_FILENO);
        for (const int fd : {saved_input_, saved_output_, output_}) close(fd);
    }

    // Writing leaves the file offset at the end, hence the seek back to 0. Standard input keeps
    // the file open after the close, and start_run comes last, with the new input in place.
    static void feed(std::string_view bytes)
    {
        const int input = anonymous_file();
        write_all(input, bytes);
        lseek(input, 0, SEEK_SET);
        dup2(input, STDIN_FILENO);
        close(input);
        start_run();
    }

    std::string output() const { return read_back(output_); }

private:
    int saved_input_ = -1;
    int saved_output_ = -1;
    int output_ = -1;
};

TEST_P(FullScanner, GivesWhatEachCallExpects)
{
    const ScanCase& row = GetParam();
    feed(row.input);
    // These steps run in the test process itself, so one that stopped would end the whole test
    // program; that is why a stopping step is kept apart.
    for (const Step& step : row.steps) take(step);
    if (row.lookahead) {
        EXPECT_EQ(lookahead, *row.lookahead);
    }
    if (row.stopping) {
        // The step runs in a child process, which inherits standard output on output_, so the
        // report it writes is read back below. The empty pattern accepts anything on standard
        // error.
        EXPECT_EXIT(take(*row.stopping), testing::ExitedWithCode(0), "");
    }
    EXPECT_EQ(output(), row.output);
}

INSTANTIATE_TEST_SUITE_P(Table, FullScanner, testing::ValuesIn(scan_cases),
                         [](const testing::TestParamInfo<ScanCase>& row) { return row.param.name; });

}  // namespace
