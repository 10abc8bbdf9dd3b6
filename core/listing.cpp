/*
 * Puts listing lines and error reports together from write_output calls, each routine charging its
 * Frame first, and ends the run after a compile error's report.
 */
#include "listing.h"

#include "runtime.h"
#include "stack_budget.h"
#include "text.h"

void write_indented(std::string_view text)
{
    Frame frame{passes_text, text_copy};
    write_output("\t");
    write_output(text);
}

void write_instruction(std::string_view text)
{
    Frame frame{passes_text, text_copy};
    write_indented(text);
    write_output(line_end);
}

void report_error(std::string_view message)
{
    Frame frame{passes_text, text_copy};
    write_output(line_end);
    write_output("\aError: ");
    write_output(message);
    write_output(".");
    write_output(line_end);
}

void stop_with_error(std::string_view message)
{
    Frame frame{passes_text, text_copy};
    report_error(message);
    end_run(0);
}

void stop_expected(std::string_view what)
{
    Frame frame{passes_text, text_copy + text_temporary};  // the message
    // "Name" gives the report "Error: Name Expected."; Text cuts the message at 255 characters.
    stop_with_error(Text{what} + " Expected");
}
