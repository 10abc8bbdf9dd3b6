// The full scanner on its own, before any program uses it: fed from a file
// on standard input, as the programs are.

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "runtime.h"
#include "scanner.h"

namespace {

int file_holding(const std::string& bytes)
{
    char name[] = "/tmp/full_scanner_XXXXXX";
    const int fd = mkstemp(name);
    unlink(name);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string contents(int fd)
{
    std::string bytes;
    lseek(fd, 0, SEEK_SET);
    char block[4096];
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(n));
    return bytes;
}

class FullScanner : public testing::Test {
protected:
    void SetUp() override
    {
        saved_input_ = dup(STDIN_FILENO);
        saved_output_ = dup(STDOUT_FILENO);
        output_ = file_holding("");
        dup2(output_, STDOUT_FILENO);
    }

    void TearDown() override
    {
        dup2(saved_input_, STDIN_FILENO);
        dup2(saved_output_, STDOUT_FILENO);
        for (const int fd : {saved_input_, saved_output_, output_}) close(fd);
    }

    void feed(const std::string& bytes)
    {
        const int input = file_holding(bytes);
        dup2(input, STDIN_FILENO);
        close(input);
        start_run();
    }

    std::string output() const { return contents(output_); }

private:
    int saved_input_ = -1;
    int saved_output_ = -1;
    int output_ = -1;
};

const std::string end_of_file_report = "\r\n\aError: Unexpected end of file.\r\n";

TEST_F(FullScanner, StartUpSkipsLeadingBlanks)
{
    feed(" \t\r\n  begin ");
    start_scanner();
    EXPECT_EQ(lookahead, 'b');
}

TEST_F(FullScanner, FixedTokensMatchTheLookaheadUpperCased)
{
    feed("tHeN  x");
    start_scanner();
    require_token("THEN");
    EXPECT_EQ(lookahead, 'x');
}

TEST_F(FullScanner, TokenMatchesAPrefixAndLeavesTheRest)
{
    feed("ELSEX ");
    start_scanner();
    require_token("ELSE");
    EXPECT_EQ(lookahead, 'X');
}

TEST_F(FullScanner, NameIsUpperCasedAndEndsAtADigit)
{
    feed("aBc1 ");
    start_scanner();
    EXPECT_EQ(scan_name().view(), "ABC");
    EXPECT_EQ(lookahead, '1');
}

TEST_F(FullScanner, NameKeeps255LettersAndConsumesTheRest)
{
    feed(std::string(300, 'k') + "  ; ");
    start_scanner();
    EXPECT_EQ(scan_name().view(), std::string(255, 'K'));
    EXPECT_EQ(lookahead, ';');
}

TEST_F(FullScanner, NumberWrapsAtEveryStep)
{
    feed("32767 32768 65535 65536 0099999 ");
    start_scanner();
    EXPECT_EQ(scan_number(), 32767);
    EXPECT_EQ(scan_number(), -32768);
    EXPECT_EQ(scan_number(), -1);
    EXPECT_EQ(scan_number(), 0);
    EXPECT_EQ(scan_number(), -31073);
}

TEST_F(FullScanner, SkippingBlanksAtTheEndKeepsTheLastBlank)
{
    feed("x \r\n");
    start_scanner();
    EXPECT_EQ(scan_name().view(), "X");
    EXPECT_EQ(lookahead, '\n');
    EXPECT_EQ(output(), "");
}

TEST_F(FullScanner, ReadingPastTheLastByteStops)
{
    feed("x");
    EXPECT_EXIT(
        {
            start_scanner();
            next_char();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(), end_of_file_report);
}

TEST_F(FullScanner, ByteTwentySixCountsAsTheEnd)
{
    feed("ab\x1a" "cd");
    start_scanner();
    next_char();
    EXPECT_EQ(lookahead, 'b');
    EXPECT_EXIT(next_char(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(), end_of_file_report);
}

TEST_F(FullScanner, EmptyInputStopsAtStartUp)
{
    feed("");
    EXPECT_EXIT(start_scanner(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(), end_of_file_report);
}

TEST_F(FullScanner, MismatchNamesTheWholeTokenAndKeepsWhatWasConsumed)
{
    feed("DX");
    start_scanner();
    EXPECT_EXIT(require_token("DO"), testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(), "\r\n\aError: 'DO' Expected.\r\n");
}

}  // namespace
