// The shape check itself: outputs of every allowed form pass, and each kind
// of malformed output is caught.

#include <gtest/gtest.h>

#include "listing_bytes.h"
#include "output_shape.h"

namespace {

// One table row: the output a program is taken to have written, with the status and standard error
// text that go with it. The defaults, 0 and empty, belong to a normal end, so a row gives them
// only when it needs other values.
struct ShapeCase {
    const char* name;
    const char* program;
    std::string output;
    int status = 0;
    std::string errors = {};
};

// The tables below copy these strings, and a file's globals are initialised in the order they
// stand, so the strings must stay above the tables.
const std::string store_a = instr("MOV   [A],AX");
const std::string stop_202 = "Runtime error 202 at 1A2B:00FF.\r\n";
const std::string long_name(300, 'N');

// The cut rows rest on a limit of 255 characters for an instruction's text. "MOV   AX,[" has 10,
// so 245 letters fill it; "MOV   [" has 7, so 246 letters and "]," also make 255 and just the
// register is lost.
const ShapeCase valid_outputs[] = {
    {"assignment", "spacedcomp", instr("MOV   AX,[B]") + instr("PUSH  AX") + instr("MOV   AX,-32768") + store_a},
    {"error_only", "barecomp", token_expected("=")},
    {"listing_then_error", "spacedcomp", instr("MOV   AX,2") + instr("PUSH  AX") + expected("Integer")},
    {"stack_stop", "barecomp", instr("MOV   AX,[B]") + stop_202, 202},
    {"cut_load", "spacedcomp", instr("MOV   AX,[" + std::string(245, 'B')) + store_a},
    {"cut_store", "barecomp", instr("MOV   AX,1") + instr(("MOV   [" + long_name).substr(0, 255))},
    {"store_cut_in_suffix", "barecomp", instr("MOV   AX,1") + instr("MOV   [" + std::string(246, 'C') + "],")},
    {"program", "progcomp",
     comment_line() + label("L0") + instr("OR    AX,AX") + instr("JNZ   L65535") + instr("JMP   L1") + exit_sequence()},
    {"header_error", "progcomp", token_expected(";")},
    {"end_of_file", "progcomp", comment_line("") + error_report("Unexpected end of file")},
};

// Some rows sit one step past a valid one: 32768 is just beyond a signed 16-bit word, and L65536
// follows the L65535 accepted above. The name in uncut_long_name makes 7 + 300 + 4 = 311
// characters where a cut would leave 255. The rows with a wrong status or with stderr text hold a
// well-formed output, so their fault must come from the checks on the run itself.
const ShapeCase faulty_outputs[] = {
    {"no_line_end", "spacedcomp", "\tMOV   AX,1\r\n\tMOV   [A],AX"},
    {"bare_line_feed", "spacedcomp", "\tMOV   AX,1\n" + store_a},
    {"unknown_instruction", "barecomp", instr("NOP") + store_a},
    {"lower_case_name", "barecomp", instr("MOV   AX,[b]") + store_a},
    {"constant_out_of_range", "barecomp", instr("MOV   AX,32768") + store_a},
    {"leading_zero", "barecomp", instr("MOV   AX,07") + store_a},
    {"negative_zero", "barecomp", instr("MOV   AX,-0") + store_a},
    {"label_outside_progcomp", "spacedcomp", label("L0") + store_a},
    {"store_missing", "spacedcomp", instr("MOV   AX,1")},
    {"line_after_store", "barecomp", store_a + instr("PUSH  AX")},
    {"error_after_store", "spacedcomp", store_a + expected("Name")},
    {"uncut_long_name", "barecomp", instr("MOV   AX,1") + instr("MOV   [" + long_name + "],AX")},
    {"text_after_error", "spacedcomp", expected("Name") + store_a},
    {"two_errors", "spacedcomp", expected("Name") + expected("Name")},
    {"message_of_other_program", "barecomp", token_expected(":=")},
    {"progcomp_message_elsewhere", "spacedcomp", token_expected("THEN")},
    {"error_without_line_end", "spacedcomp", "\r\n\aError: Name Expected."},
    {"text_after_stop", "barecomp", stop_202 + store_a, 202},
    {"stop_with_status_0", "barecomp", stop_202},
    {"status_202_without_stop", "barecomp", store_a, 202},
    {"other_status", "barecomp", store_a, 1},
    {"stderr_text", "barecomp", store_a, 0, "==1==ERROR: AddressSanitizer"},
    {"no_comment_line", "progcomp", exit_sequence()},
    {"second_comment_line", "progcomp", comment_line() + comment_line() + exit_sequence()},
    {"no_exit_sequence", "progcomp", comment_line()},
    {"line_after_exit", "progcomp", comment_line() + exit_sequence() + instr("PUSH  AX")},
    {"half_exit_sequence", "progcomp", comment_line() + instr("MOV   AX,4C00h") + expected("Name")},
    {"label_leading_zero", "progcomp", comment_line() + label("L01") + exit_sequence()},
    {"label_beyond_counter", "progcomp", comment_line() + label("L65536") + exit_sequence()},
};

// Fields not set here keep the values ProgramRun starts with, so a row varies just these three.
ProgramRun run_of(const ShapeCase& c)
{
    ProgramRun run;
    run.output = c.output;
    run.status = c.status;
    run.errors = c.errors;
    return run;
}

TEST(OutputShape, AcceptsEveryFormTheProgramsWrite)
{
    for (const ShapeCase& c : valid_outputs) EXPECT_EQ(run_fault(c.program, run_of(c)), "") << c.name;
}

TEST(OutputShape, CatchesEachMalformedOutput)
{
    // Whatever fault is reported passes, so a new row should break a single rule: with two broken,
    // it would still pass if one check were lost.
    for (const ShapeCase& c : faulty_outputs) EXPECT_NE(run_fault(c.program, run_of(c)), "") << c.name;
}

TEST(OutputShape, SplitsListingFromItsEnding)
{
    const std::string listing = comment_line() + instr("MOV   AX,1");
    const std::string output = listing + token_expected(".");
    const OutputReading reading = read_output("progcomp", output);
    EXPECT_EQ(reading.fault, "");
    EXPECT_EQ(reading.ending, OutputReading::Ending::error_report);
    // The listing must come back byte for byte, line ends included, and the message without the
    // framing of the report.
    EXPECT_EQ(reading.listing, listing);
    EXPECT_EQ(reading.message, "'.' Expected");
}

}  // namespace
