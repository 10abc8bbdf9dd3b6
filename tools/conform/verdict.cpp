/*
 * Judges a learner's run against the reference run and gives the first failure found, or none.
 * Both verdicts look first at a broken limit or a signal, then at the output, and last at the exit
 * status. For the output byte_verdict compares text, while meaning_verdict compares the error or
 * stop each ends in and, when there is none, runs both listings on the same inputs and compares
 * the results. Stop locations are left out unless asked for; differing_stop_locations extracts
 * them separately.
 */
#include "verdict.h"

#include <csignal>
#include <cstring>
#include <map>
#include <vector>

#include "language_generator.h"
#include "layout.h"
#include "listing_format.h"
#include "listing_lines.h"
#include "run_listing.h"

namespace {

using Values = std::map<std::string, std::uint16_t>;

std::optional<RunFailure> run_failure(const BoundedRun& learner)
{
    // The limits are tested before the signal, so a run that also carries a signal is reported by
    // the limit it broke and not as a crash.
    if (learner.timed_out) return RunFailure{FailureKind::time_out, 0, "no end within the time limit"};
    if (learner.over_output) return RunFailure{FailureKind::over_output, 0, "more output than the limit allows"};
    if (learner.signal != 0)
        return RunFailure{FailureKind::crash, learner.signal,
                       "ended by signal " + std::to_string(learner.signal) + " (" + sigabbrev_np(learner.signal) + ")"};
    return std::nullopt;
}

std::optional<RunFailure> status_failure(const BoundedRun& reference, const BoundedRun& learner)
{
    if (reference.status == learner.status) return std::nullopt;
    return RunFailure{FailureKind::exit_status, 0,
                   "exit status " + std::to_string(learner.status) + ", ours " + std::to_string(reference.status)};
}

// Where the location stands in the output's last line when that is a stop
// line: between "Runtime error NNN at " and the closing ".".
struct Span {
    std::size_t start, length;
};

std::optional<Span> stop_location_span(std::string_view output)
{
    while (output.ends_with('\n') || output.ends_with('\r')) output.remove_suffix(1);
    // With no earlier newline npos + 1 wraps to 0, the start of the output.
    const std::size_t line_start = output.find_last_of('\n') + 1;
    const std::string_view line = output.substr(line_start);
    constexpr std::string_view before_location = " at ";
    const std::size_t number_end = stop_opening.size() + stop_number_digits;
    if (!line.starts_with(stop_opening) || !line.substr(number_end).starts_with(before_location) || !line.ends_with('.'))
        return std::nullopt;
    const std::string_view number = line.substr(stop_opening.size(), stop_number_digits);
    if (number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const std::size_t start = number_end + before_location.size();
    // The start is counted from the beginning of the whole output, so a caller can cut there
    // directly. The 1 leaves out the closing full stop: a line of 30 characters with its location
    // at 21 gives a length of 8.
    return Span{line_start + start, line.size() - 1 - start};
}

std::string without_stop_location(std::string_view output)
{
    std::string rest{output};
    // An output without a stop line stays whole, so it cannot match one that has a stop.
    if (const auto span = stop_location_span(output)) rest.erase(span->start, span->length);
    return rest;
}

bool same_output(std::string_view ours, std::string_view theirs, bool stop_location)
{
    if (ours == theirs) return true;
    return !stop_location && without_stop_location(ours) == without_stop_location(theirs);
}

// How a compiler's output ends: in its error line, in a run-time stop, or
// in neither.
struct Ending {
    enum Kind { none, error, stop } kind = none;
    std::string text;   // the error message, or the stop line up to its number (or its location)
};

Ending ending_of(std::string_view output, bool stop_location)
{
    // Without the BEL, which a learner's compiler may leave out.
    const std::string_view error_start = std::string_view{error_opening}.substr(1);
    constexpr std::string_view stop_start = stop_opening;
    // The error is looked for anywhere in the output and before any stop line, so it wins when
    // both are there.
    if (const std::size_t at = output.find(error_start); at != std::string_view::npos) {
        const std::string_view message = output.substr(at + error_start.size());
        return {Ending::error, std::string{message.substr(0, message.find_first_of("\r\n"))}};
    }
    for (std::string_view line : split_lines(output)) {
        // For a line of blanks alone find_first_not_of gives npos, which the min turns into the
        // line's length.
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (!line.starts_with(stop_start)) continue;
        if (stop_location) {
            while (line.ends_with('\r')) line.remove_suffix(1);
            return {Ending::stop, std::string{line}};
        }
        // Cut at the first blank after the opening, so the number stays and the location goes.
        // Unlike stop_location_span, which reads the last line, this takes the first stop line
        // found.
        return {Ending::stop, std::string{line.substr(0, line.find(' ', stop_start.size()))}};
    }
    return {};
}

std::string ending_text(const Ending& ending)
{
    switch (ending.kind) {
    case Ending::error: return "error '" + ending.text + "'";
    case Ending::stop: return "stop '" + ending.text + "'";
    case Ending::none: break;
    }
    return "no error";
}

std::optional<RunFailure> ending_failure(const Ending& ours, const Ending& theirs)
{
    if (ours.kind == theirs.kind && ours.text == theirs.text) return std::nullopt;
    // Our ending decides the kind, and theirs only when we have none: ours an error against their
    // stop is an error_message failure, ours none against their stop a runtime_stop.
    const bool stop = ours.kind == Ending::stop || (ours.kind == Ending::none && theirs.kind == Ending::stop);
    return RunFailure{stop ? FailureKind::runtime_stop : FailureKind::error_message, 0,
                   ending_text(theirs) + ", ours " + ending_text(ours)};
}

std::string values_text(const Values& values)
{
    std::string text;
    for (const auto& [name, value] : values) text += (text.empty() ? "" : " ") + name + "=" + std::to_string(value);
    return text.empty() ? "(none)" : text;
}

std::string result_text(const RunResult& result)
{
    switch (result.outcome) {
    case RunOutcome::finished: return "ends with " + values_text(result.values);
    case RunOutcome::division_fault: return "stops at a division fault";
    case RunOutcome::step_limit: return "runs past the step limit";
    case RunOutcome::compile_error:
    case RunOutcome::assembler_failure: break;
    }
    return "is refused: " + result.message;
}

bool same_result(const RunResult& a, const RunResult& b)
{
    // Variables are compared only when both runs finish. Two division faults, or two runs past the
    // step limit, count as the same whatever the variables held; refusals must agree in their
    // message.
    if (a.outcome != b.outcome) return false;
    switch (a.outcome) {
    case RunOutcome::finished: return a.values == b.values;
    case RunOutcome::division_fault:
    case RunOutcome::step_limit: return true;
    case RunOutcome::compile_error:
    case RunOutcome::assembler_failure: break;
    }
    return a.message == b.message;
}

// Every variable zero, then small values, then any 16-bit values.
std::vector<Values> input_sets(const std::string& listing, std::uint64_t seed)
{
    // The set gives the names in sorted order, so the draws below fall to the same variables each
    // time and a seed gives the same inputs again.
    const std::set<std::string> names = variables_of(split_lines(listing));
    Rng rng{seed};
    std::vector<Values> sets(3);
    for (const std::string& name : names) {
        sets[0][name] = 0;
        sets[1][name] = static_cast<std::uint16_t>(rng.below(10));
        sets[2][name] = static_cast<std::uint16_t>(rng.below(65536));
    }
    return sets;
}

}  // namespace

const char* kind_name(FailureKind kind)
{
    // Without a default label a compiler can warn when a new kind is not named here; the "?" is
    // left for a value outside the enumeration.
    switch (kind) {
    case FailureKind::crash: return "crash";
    case FailureKind::time_out: return "time-out";
    case FailureKind::over_output: return "over-output";
    case FailureKind::output: return "output";
    case FailureKind::exit_status: return "exit status";
    case FailureKind::error_message: return "error message";
    case FailureKind::runtime_stop: return "run-time stop";
    case FailureKind::variables: return "variables";
    }
    return "?";
}

std::optional<RunFailure> byte_verdict(const BoundedRun& reference, const BoundedRun& learner, bool stop_location)
{
    if (auto failure = run_failure(learner)) return failure;
    if (!same_output(reference.output, learner.output, stop_location)) return RunFailure{FailureKind::output, 0, "the listing differs"};
    return status_failure(reference, learner);
}

std::optional<RunFailure> meaning_verdict(const BoundedRun& reference, const BoundedRun& learner, std::uint64_t seed,
                                          bool stop_location)
{
    if (auto failure = run_failure(learner)) return failure;
    // Equal outputs need no run, since the same listing computes the same.
    if (learner.output != reference.output) {
        const Ending ours = ending_of(reference.output, stop_location);
        if (auto failure = ending_failure(ours, ending_of(learner.output, stop_location))) return failure;
        // ending_failure has passed, so both sides end alike. After a shared error or stop there
        // is nothing to run, and only the status is left to compare.
        if (ours.kind == Ending::none) {
            const std::string theirs = in_our_layout(learner.output);
            // The variable names come from our listing, and both runs start from the same values.
            // The all-zero set is first, so a difference it shows is reported with the simplest
            // inputs.
            for (const Values& inputs : input_sets(reference.output, seed)) {
                const RunResult expected = run_listing({reference.output, inputs});
                const RunResult got = run_listing({theirs, inputs});
                if (!same_result(expected, got))
                    return RunFailure{FailureKind::variables, 0,
                                   "from " + values_text(inputs) + " yours " + result_text(got) + ", ours " +
                                       result_text(expected)};
            }
        }
    }
    return status_failure(reference, learner);
}

std::optional<StopLocations> differing_stop_locations(std::string_view reference, std::string_view learner)
{
    const auto ours = stop_location_span(reference);
    const auto theirs = stop_location_span(learner);
    // Both outputs must end in a stop line with a location; when only one does, that is a matter
    // for the verdicts and not for a note.
    if (!ours || !theirs) return std::nullopt;
    StopLocations locations{std::string{reference.substr(ours->start, ours->length)},
                            std::string{learner.substr(theirs->start, theirs->length)}};
    if (locations.ours == locations.theirs) return std::nullopt;
    return locations;
}
