#include "failure_cause.h"

#include <cctype>

#include "layout.h"

namespace {

constexpr std::string_view comment_start = "; PROGRAM ";

std::string_view line_at(std::string_view text, std::size_t& at)
{
    if (at >= text.size()) return {};
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string_view line = text.substr(at, end - at);
    at = end;
    return line;
}

bool is_digit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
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
    case FailureKind::crash:
    case FailureKind::time_out:
    case FailureKind::over_output: return cause;
    case FailureKind::error_message:
    case FailureKind::runtime_stop: return cause + "\n" + with_placeholders(failure.detail);
    case FailureKind::output:
    case FailureKind::exit_status:
    case FailureKind::variables: break;
    }
    const DifferingLines lines =
        first_differing_lines(ours.output, by_meaning ? in_our_layout(theirs.output) : theirs.output);
    return cause + "\n" + with_placeholders(lines.ours) + "\n" + with_placeholders(lines.theirs);
}
