// Each program with its standard streams on regular files, pipes, terminals,
// failing devices and closed descriptors: the exit status, the run-time stop
// message or none, and every listing byte written before the fault where the
// output still works. Listings span many 128-byte blocks, so the block
// writes show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "byte_difference.h"
#include "listing_bytes.h"
#include "stream_run.h"
#include "template_bytes.h"

namespace {

// What of the listing reaches the output.
enum class Reached { whole_listing, first_bytes, nothing, pending_listing };

// What has reached the output while the program waits for input: every line
// at once on a terminal, only whole 128-byte blocks elsewhere.
enum class WhileWaiting { unchecked, every_line, whole_blocks };

struct FaultRow {
    const char* name;
    StreamSetup setup;
    int status;
    int message;  // the number of the run-time stop message after the output, or 0 for none
    Reached reached;
    bool limit_before_last_block = false;  // the size limit: the listing's whole blocks
    WhileWaiting while_waiting = WhileWaiting::unchecked;
};

constexpr std::size_t output_block = 128;
constexpr std::size_t few_bytes = 200;
constexpr std::size_t limit_inside_block = 1000;
constexpr std::size_t limit_at_block_end = 1024;

// The stop message of a failed write cannot itself be written.
const FaultRow rows[] = {
    {"output_regular_file", {}, 0, 0, Reached::whole_listing},
    {"output_pipe", {.output = OutputStream::pipe}, 0, 0, Reached::whole_listing},
    {"output_terminal", {.output = OutputStream::terminal}, 0, 0, Reached::whole_listing},
    {"output_dev_full", {.output = OutputStream::full_device}, ENOSPC, 0, Reached::nothing},
    {"output_closed", {.output = OutputStream::closed}, EBADF, 0, Reached::nothing},
    {"output_pipe_closed_by_reader",
     {.output = OutputStream::pipe_closed_by_reader, .output_bytes = few_bytes}, EPIPE, 0, Reached::first_bytes},
    {"output_file_limit_inside_block",
     {.output = OutputStream::size_limited_file, .output_bytes = limit_inside_block}, 101, 0, Reached::first_bytes},
    {"output_file_limit_at_block_end",
     {.output = OutputStream::size_limited_file, .output_bytes = limit_at_block_end}, EFBIG, 0, Reached::first_bytes},
    // The last, partly filled block fails as the run ends.
    {"output_file_limit_before_last_block", {.output = OutputStream::size_limited_file}, EFBIG, 0,
     Reached::first_bytes, true},
    // A stream left non-blocking is waited on, not failed.
    {"output_nonblocking_pipe_read_late", {.output = OutputStream::nonblocking_pipe}, 0, 0, Reached::whole_listing},
    {"input_pipe", {.input = InputStream::pipe}, 0, 0, Reached::whole_listing},
    {"input_nonblocking_pipe_fed_late", {.input = InputStream::nonblocking_pipe}, 0, 0, Reached::whole_listing},
    {"input_terminal", {.input = InputStream::terminal}, 0, 0, Reached::whole_listing},
    {"input_directory", {.input = InputStream::directory}, EISDIR, EISDIR, Reached::nothing},
    {"input_closed", {.input = InputStream::closed}, EBADF, EBADF, Reached::nothing},
    {"input_terminal_hung_up_while_waiting",
     {.input = InputStream::terminal, .after_input = AfterInput::hang_up_when_waiting}, EIO, EIO,
     Reached::pending_listing},
    {"interrupt_waiting_on_pipe", {.input = InputStream::pipe, .after_input = AfterInput::interrupt_when_waiting},
     255, 0, Reached::pending_listing, false, WhileWaiting::whole_blocks},
    {"interrupt_waiting_on_terminal",
     {.input = InputStream::terminal, .after_input = AfterInput::interrupt_when_waiting}, 255, 0,
     Reached::pending_listing, false, WhileWaiting::whole_blocks},
    {"interrupt_waiting_output_pipe",
     {.input = InputStream::pipe, .output = OutputStream::pipe, .after_input = AfterInput::interrupt_when_waiting},
     255, 0, Reached::pending_listing, false, WhileWaiting::whole_blocks},
    {"interrupt_waiting_output_terminal",
     {.input = InputStream::pipe, .output = OutputStream::terminal, .after_input = AfterInput::interrupt_when_waiting},
     255, 0, Reached::pending_listing, false, WhileWaiting::every_line},
};

// A source whose listing fills many blocks, the part of it after which the
// program waits for more input, and their listings.
struct Source {
    std::string whole;
    std::string listing;
    std::string waiting_part;
    std::string pending_listing;
};

constexpr int repeats = 400;

Source source_for(std::string_view program)
{
    Source source;
    if (program == "progcomp") {
        source.waiting_part = "BEGIN\n";
        source.pending_listing = comment_line();
        for (int i = 0; i < repeats; ++i) {
            source.waiting_part += "x:=1;\n";
            source.pending_listing += load_constant(1) + store("X");
        }
        source.whole = source.waiting_part + "END.\n";
        source.listing = source.pending_listing + exit_sequence();
        return source;
    }
    const std::string_view plus = program == "spacedcomp" ? " + " : "+";
    std::string terms = "a:=b";
    std::string listing = load("B");
    for (int i = 0; i < repeats; ++i) {
        terms += std::string{plus} + "b";
        listing += push + load("B") + pop_add;
    }
    source.whole = terms + "\n";
    source.listing = listing + store("A");
    // Waits after the operator, with its push written.
    source.waiting_part = terms + std::string{plus};
    source.pending_listing = listing + push;
    return source;
}

// Listings are long: a mismatch shows the bytes around the first difference.
testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual)
{
    if (expected == actual) return testing::AssertionSuccess();
    return testing::AssertionFailure() << describe_difference(expected, actual);
}

struct FaultCase {
    std::string program;
    FaultRow row;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.program << "/" << c.row.name;
}

class FaultMatrix : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrix, EndsWithItsStatusAndKeepsEveryByteBeforeTheFault)
{
    const FaultRow& row = GetParam().row;
    const std::string path = compiler_path(GetParam().program);
    const Source source = source_for(GetParam().program);
    const bool waits = row.setup.after_input != AfterInput::end;
    const std::string input = waits ? source.waiting_part : source.whole;

    const ProgramRun reference = run_on_streams(path, source.whole, {});
    ASSERT_EQ(reference.status, 0);
    ASSERT_TRUE(same_bytes(source.listing, reference.output));

    StreamSetup setup = row.setup;
    if (row.limit_before_last_block) {
        ASSERT_NE(reference.output.size() % output_block, 0u);
        setup.output_bytes = reference.output.size() / output_block * output_block;
    }
    const StreamRun run = run_on_streams(path, input, setup);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.status, row.status);

    std::string listing = run.output;
    if (row.message != 0) {
        EXPECT_TRUE(ends_with_runtime_stop(run.output, row.message)) << run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 40));
        listing = without_runtime_stop(run.output);
    }
    switch (row.reached) {
    case Reached::whole_listing: EXPECT_TRUE(same_bytes(reference.output, listing)); break;
    case Reached::first_bytes: EXPECT_TRUE(same_bytes(reference.output.substr(0, setup.output_bytes), listing)); break;
    case Reached::nothing: EXPECT_TRUE(same_bytes("", listing)); break;
    case Reached::pending_listing:
        // The same part alone in a regular file writes it before its error.
        EXPECT_TRUE(same_bytes(source.pending_listing, listing));
        EXPECT_TRUE(run_on_streams(path, source.waiting_part, {}).output.starts_with(listing));
        break;
    }
    const std::size_t whole_blocks = source.pending_listing.size() / output_block * output_block;
    switch (row.while_waiting) {
    case WhileWaiting::unchecked: break;
    case WhileWaiting::every_line: EXPECT_TRUE(same_bytes(source.pending_listing, run.output_while_waiting)); break;
    case WhileWaiting::whole_blocks:
        ASSERT_NE(whole_blocks, source.pending_listing.size());
        EXPECT_TRUE(same_bytes(source.pending_listing.substr(0, whole_blocks), run.output_while_waiting));
        break;
    }
}

std::vector<FaultCase> all_cases()
{
    std::vector<FaultCase> cases;
    for (const char* program : {"progcomp", "spacedcomp", "barecomp"})
        for (const FaultRow& row : rows) cases.push_back({program, row});
    return cases;
}

std::string case_name(const testing::TestParamInfo<FaultCase>& param_info)
{
    return param_info.param.program + "_" + param_info.param.row.name;
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultMatrix, testing::ValuesIn(all_cases()), case_name);

}  // namespace
