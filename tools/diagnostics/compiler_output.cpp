/*
 * Takes a compiler's raw output apart: a closing report is recognised and cut off first, then what
 * remains is split into listing lines.
 */
#include "compiler_output.h"

#include <charconv>

#include "listing_format.h"
#include "listing_lines.h"

namespace {

// "Runtime error 202 at ...": the stop's number, which is also the status.
std::optional<int> stop_number(std::string_view message, int status)
{
    int number = 0;
    const char* digits = message.data() + stop_opening.size();
    const auto [end, error] = std::from_chars(digits, message.data() + message.size(), number);
    // The number counts only if it has exactly the expected digits and equals the exit status;
    // otherwise no stop is recorded.
    if (error != std::errc{} || end != digits + stop_number_digits || number != status) return std::nullopt;
    return number;
}

}  // namespace

CompilerOutput read_compiler_output(std::string bytes, int status)
{
    CompilerOutput output{std::move(bytes), status, {}, {}, {}};
    // Views the string already moved into `output`, so those bytes must stay unchanged until the
    // lines are copied.
    std::string_view rest = output.bytes;
    if (const auto report = compiler_report(rest)) {
        if (report->kind == CompilerReport::error_line) {
            std::string_view message = report->text;
            if (message.ends_with(error_closing)) message.remove_suffix(std::string_view{error_closing}.size());
            output.error = std::string{message};
        } else {
            output.stop = stop_number(report->text, status);
        }
        // Keeps the report out of the listing lines.
        rest = rest.substr(0, report->start);
    }
    // A last piece without its line end is dropped, so a line cut short never counts.
    for (std::size_t end; (end = rest.find(line_end)) != std::string_view::npos;
         rest.remove_prefix(end + line_end.size()))
        output.lines.emplace_back(rest.substr(0, end));
    return output;
}
