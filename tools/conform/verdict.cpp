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

// How a compiler's output ends: in its error line, in a run-time stop, or
// in neither.
struct Ending {
    enum Kind { none, error, stop } kind = none;
    std::string text;   // the error message, or the stop line up to its number
};

Ending ending_of(std::string_view output)
{
    // Without the BEL, which a learner's compiler may leave out.
    const std::string_view error_start = std::string_view{error_opening}.substr(1);
    constexpr std::string_view stop_start = stop_opening;
    if (const std::size_t at = output.find(error_start); at != std::string_view::npos) {
        const std::string_view message = output.substr(at + error_start.size());
        return {Ending::error, std::string{message.substr(0, message.find_first_of("\r\n"))}};
    }
    for (std::string_view line : split_lines(output)) {
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (line.starts_with(stop_start))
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

bool same_way(const RunFailure& a, const RunFailure& b)
{
    return a.kind == b.kind && a.signal == b.signal;
}

std::optional<RunFailure> byte_verdict(const BoundedRun& reference, const BoundedRun& learner)
{
    if (auto failure = run_failure(learner)) return failure;
    if (learner.output != reference.output) return RunFailure{FailureKind::output, 0, "the listing differs"};
    return status_failure(reference, learner);
}

std::optional<RunFailure> meaning_verdict(const BoundedRun& reference, const BoundedRun& learner, std::uint64_t seed)
{
    if (auto failure = run_failure(learner)) return failure;
    if (learner.output != reference.output) {
        const Ending ours = ending_of(reference.output);
        if (auto failure = ending_failure(ours, ending_of(learner.output))) return failure;
        if (ours.kind == Ending::none) {
            const std::string theirs = in_our_layout(learner.output);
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
