/*
 * Builds each line of the listing from the shared texts of listing_format.h and passes it piece by
 * piece to write_output. The error routines form a chain: stop_expected makes the message,
 * stop_with_error reports it and ends the run.
 */
#include "listing.h"

#include <charconv>

#include "runtime.h"
#include "stack_budget.h"
#include "text.h"

void write_indented(std::string_view text)
{
    Frame frame{passes_text, text_copy};
    write_output(instruction_indent);
    write_output(text);
}

void write_instruction(std::string_view text)
{
    Frame frame{passes_text, text_copy};
    write_indented(text);
    write_output(line_end);
}

void write_label_line(std::string_view label)
{
    write_output(label);
    write_output(label_end);
    write_output(line_end);
}

// Flattened like gen_load_constant, its caller, so that the conversion
// inlines there whole.
[[gnu::flatten]] void end_line_with_number(std::int16_t n)
{
    // The longest value, -32768, takes six characters, so to_chars cannot run out of room.
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    write_output({digits, static_cast<std::size_t>(end - digits)});
    write_output(line_end);
}

void report_error(std::string_view message)
{
    Frame frame{passes_text, text_copy};
    // Belongs to error_report_start, by which compiler_report finds the report.
    write_output(line_end);
    write_output(error_opening);
    write_output(message);
    write_output(error_closing);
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
    // The joined text lives until the call ends, and the call never returns, so the view stays
    // valid.
    stop_with_error(joined(what, expected_suffix).view());
}
