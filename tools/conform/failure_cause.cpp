/*
 * Reduces a failing run to a text key, so that failures with equal keys count as one cause.
 * cause_of starts the key with the kind, signal and exit statuses, then, where the kind calls for
 * it, finds the first differing lines and strips from them what varies with the source. Both the
 * grouping of failures and the shrinking compare these keys for equality, so a change in their
 * form changes which failures are taken as the same.
 */
#include "failure_cause.h"

#include <cctype>
#include <optional>

#include "layout.h"
#include "listing_format.h"

namespace {

constexpr std::string_view comment_start = "; PROGRAM ";

// Gives the line at `at` with its newline and moves `at` past it. A last line without a newline
// runs to the end of the text. A line found has at least one character, so an empty result means
// that the text has ended.
std::string_view line_at(std::string_view text, std::size_t& at)
{
    if (at >= text.size()) return {};
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string_view line = text.substr(at, end - at);
    at = end;
    return line;
}

// The cast is needed because std::isdigit is undefined for a negative char, which a byte above 127
// may be.
bool is_digit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The error message, when the differing line starts the error report: its
// empty line, or the line of the message itself.
std::optional<std::string> error_there(std::string_view output, std::string_view line)
{
    const std::string_view message_start = std::string_view{error_opening}.substr(1);
    const bool starts_report = line == line_end || line == "\n" || line.starts_with(error_opening) ||
                               line.starts_with(message_start);
    // The last occurrence counts, and it is sought in the whole output, not just from the
    // differing line. The cause must therefore be taken before the outputs are cut short in
    // memory, as Checker::judged does.
    const std::size_t at = output.rfind(message_start);
    if (!starts_report || at == std::string_view::npos) return std::nullopt;
    const std::string_view message = output.substr(at);
    return std::string{message.substr(0, message.find_first_of("\r\n"))};
}

}  // namespace

DifferingLines first_differing_lines(std::string_view ours, std::string_view theirs)
{
    std::size_t our_at = 0, their_at = 0;
    for (std::size_t line = 1;; ++line) {
        const std::string_view our_line = line_at(ours, our_at);
        const std::string_view their_line = line_at(theirs, their_at);
        if (our_line != their_line || our_line.empty()) return {line, std::string{our_line}, std::string{their_line}};
    }
}

// "ADD [x1],250" becomes "ADD [name],#". A run of digits inside a word is replaced too, so "L12"
// becomes "L#".
std::string with_placeholders(std::string_view line)
{
    std::string text;
    for (std::size_t at = 0; at < line.size();) {
        if (line.substr(at).starts_with(comment_start)) {
            text += std::string{comment_start} + "name";
            at = line.find_first_of("\r\n", at);
            if (at == std::string_view::npos) break;
        } else if (line[at] == '[') {
            const std::size_t close = line.find(']', at);
            // With no closing bracket the rest of the line is dropped, its line end included.
            if (close == std::string_view::npos) break;
            text += "[name]";
            at = close + 1;
        } else if (is_digit(line[at])) {
            text += '#';
            while (at < line.size() && is_digit(line[at])) ++at;
        } else {
            text += line[at++];
        }
    }
    return text;
}

std::string cause_of(const RunFailure& failure, const BoundedRun& ours, const BoundedRun& theirs, bool by_meaning)
{
    std::string cause = std::string{kind_name(failure.kind)} + " " + std::to_string(failure.signal) + " " +
                        std::to_string(ours.status) + " " + std::to_string(theirs.status);
    switch (failure.kind) {
    // The outputs are left out for these kinds, so such failures share a cause whenever kind,
    // signal and statuses agree.
    case FailureKind::crash:
    case FailureKind::time_out:
    case FailureKind::over_output: return cause;
    case FailureKind::error_message:
    case FailureKind::runtime_stop: return cause + "\n" + with_placeholders(failure.detail);
    case FailureKind::output:
    case FailureKind::exit_status:
    case FailureKind::variables: break;
    }
    const std::string their_output = by_meaning ? in_our_layout(theirs.output) : theirs.output;
    const DifferingLines lines = first_differing_lines(ours.output, their_output);
    const std::optional<std::string> our_error = error_there(ours.output, lines.ours);
    const std::optional<std::string> their_error = error_there(their_output, lines.theirs);
    // An error report where the other side goes on is one cause whatever
    // line the other side writes there.
    if (our_error.has_value() != their_error.has_value())
        return cause + "\n" + with_placeholders(our_error.value_or("goes on")) + "\n" +
               with_placeholders(their_error.value_or("goes on"));
    return cause + "\n" + with_placeholders(lines.ours) + "\n" + with_placeholders(lines.theirs);
}
