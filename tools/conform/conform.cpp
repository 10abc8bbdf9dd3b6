#include "conform.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "bounded_run.h"
#include "case_list.h"
#include "failure_report.h"
#include "junit_report.h"
#include "options.h"
#include "our_compiler.h"
#include "progress.h"
#include "share_work.h"
#include "shrink.h"
#include "stop_signals.h"
#include "verdict.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t shrink_tries = 2000;
constexpr std::size_t our_output_limit = std::size_t{256} << 20;
// A long output is kept only from its start to a little past its first
// difference, so that many failing cases of a flooding command fit in memory.
constexpr std::size_t kept_output = 64 << 10;
constexpr std::size_t kept_past_difference = 4096;

class Checker {
public:
    Checker(const ConformOptions& options, const std::atomic<bool>& stopped)
        : options_{options}, ours_path_{our_compiler(options.program)}, stopped_{stopped}
    {
    }

    // The case's failure on its own source, or nothing when it passes; a
    // passing case's stop location that differs from ours goes to `note`.
    std::optional<CaseFailure> failure_of(const ConformCase& c, std::optional<StopLocations>& note) const
    {
        CaseFailure failure{c.name, c.source.size(), c.source, {}, ours(c.source), {}};
        failure.theirs = theirs(c.source, failure.ours.output.size());
        const auto verdict = verdict_of(failure.ours, failure.theirs);
        if (!verdict) {
            if (!options_.stop_location)
                note = differing_stop_locations(failure.ours.output, failure.theirs.output);
            return std::nullopt;
        }
        failure.failure = *verdict;
        return failure;
    }

    // The smallest source that still fails the same way, and the runs on it.
    void shrink(CaseFailure& failure) const
    {
        const RunFailure first = failure.failure;
        const auto still_fails = [&](const std::string& candidate) {
            if (stopped_) return false;
            const BoundedRun our_run = ours(candidate);
            const auto verdict = verdict_of(our_run, theirs(candidate, our_run.output.size()));
            return verdict && same_way(*verdict, first);
        };
        const std::string smallest = shrunk(failure.source, still_fails, shrink_tries);
        if (smallest == failure.source) return;
        failure.source = smallest;
        failure.ours = ours(smallest);
        failure.theirs = theirs(smallest, failure.ours.output.size());
        if (const auto verdict = verdict_of(failure.ours, failure.theirs)) failure.failure = *verdict;
    }

private:
    BoundedRun ours(const std::string& source) const
    {
        BoundedRun run = run_bounded({ours_path_}, source, {std::max<std::chrono::milliseconds>(options_.timeout, 30s),
                                                            our_output_limit});
        if (run.timed_out || run.over_output || run.signal != 0)
            throw std::runtime_error("our " + options_.program + " did not end normally on \"" +
                                     escaped(source.substr(0, 80)) + "\"");
        return run;
    }

    BoundedRun theirs(const std::string& source, std::size_t our_size) const
    {
        return run_bounded(options_.command, source, {options_.timeout, our_size + options_.max_output});
    }

    // The starting values by meaning depend on the seed alone, so that a
    // verdict depends on nothing but the source.
    std::optional<RunFailure> verdict_of(const BoundedRun& our_run, const BoundedRun& their_run) const
    {
        return options_.by_meaning ? meaning_verdict(our_run, their_run, options_.seed, options_.stop_location)
                                   : byte_verdict(our_run, their_run, options_.stop_location);
    }

    const ConformOptions& options_;
    const std::string ours_path_;
    const std::atomic<bool>& stopped_;
};

void keep_in_memory(BoundedRun& ours, BoundedRun& theirs)
{
    const auto split = std::ranges::mismatch(ours.output, theirs.output);
    const auto offset = static_cast<std::size_t>(split.in1 - ours.output.begin());
    for (std::string* output : {&ours.output, &theirs.output})
        if (output->size() > kept_output) output->resize(std::max(kept_output, offset + kept_past_difference));
}

struct Outcome {
    std::optional<CaseFailure> failure;
    std::optional<StopLocations> other_stop_location;   // of a case that passes
    double seconds = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Calls job(0) .. job(count - 1) on `jobs` threads, each taking the next not
// yet taken, while the progress shows the count done and how many the job
// called failing. The first exception stops the rest; its message is
// returned, or nothing.
std::string shared_among(std::size_t count, std::size_t jobs, std::atomic<bool>& stopped,
                         const std::function<bool(std::size_t)>& job)
{
    std::atomic<std::size_t> done{0}, failed{0};
    std::atomic<bool> finished{false};
    std::string error;
    Progress progress{stdout, count};
    {
        std::jthread workers{[&] {
            try {
                share_work(count, jobs > 1 ? jobs - 1 : 0, [&](std::size_t i) {
                    if (stopped) return;
                    if (job(i)) ++failed;
                    ++done;
                });
            } catch (const std::exception& e) {
                error = e.what();
                stopped = true;
            }
            finished = true;
        }};
        while (!finished && !stopped) {
            progress.show(done, failed);
            std::this_thread::sleep_for(100ms);
        }
    }
    progress.show(done, failed);
    progress.finish();
    return error;
}

// The sources shrunk so far. A source that one of them can be cut out of
// shrinks to it: it fails the same way, and no one line or character of it
// can go.
class ShrunkSources {
public:
    // Gives the failure the smallest such source, with its runs; false
    // when there is none.
    bool take_known(CaseFailure& failure) const
    {
        const std::lock_guard lock{guard_};
        const CaseFailure* best = nullptr;
        for (const CaseFailure& known : found_)
            if (same_way(known.failure, failure.failure) && cut_out_of(known.source, failure.source) &&
                (!best || known.source.size() < best->source.size()))
                best = &known;
        if (!best) return false;
        failure.source = best->source;
        failure.failure = best->failure;
        failure.ours = best->ours;
        failure.theirs = best->theirs;
        return true;
    }

    void add(const CaseFailure& failure)
    {
        const std::lock_guard lock{guard_};
        found_.push_back(failure);
    }

private:
    static bool cut_out_of(std::string_view small, std::string_view large)
    {
        std::size_t at = 0;
        for (const char c : large)
            if (at < small.size() && small[at] == c) ++at;
        return at == small.size();
    }

    mutable std::mutex guard_;
    std::vector<CaseFailure> found_;
};

extern "C" void end_runs_and_stop(int signal)
{
    end_running_groups();
    end_assembly_work();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A signal ignored at the start, as under nohup, stays ignored.
void end_runs_on_stop_signals()
{
    struct sigaction action{};
    action.sa_handler = end_runs_and_stop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before{};
        sigaction(signal, nullptr, &before);
        if (before.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    }
}

std::string file_name_of(std::string case_name)
{
    std::replace(case_name.begin(), case_name.end(), '/', '-');
    return case_name;
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out{path, std::ios::binary};
    out << bytes;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void keep_failures(const std::filesystem::path& folder, const std::vector<Outcome>& outcomes)
{
    std::filesystem::create_directories(folder);
    for (const Outcome& outcome : outcomes) {
        if (!outcome.failure) continue;
        const CaseFailure& failure = *outcome.failure;
        const std::string base = file_name_of(failure.name);
        write_bytes(folder / (base + ".source"), failure.source);
        write_bytes(folder / (base + ".expected"), failure.ours.output);
        write_bytes(folder / (base + ".got"), failure.theirs.output);
    }
}

// Smallest source first; cases that shrank to one source and fail one way
// are reported once, with the names of the others.
std::string failures_report(const std::vector<Outcome>& outcomes)
{
    std::vector<std::size_t> failing;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        if (outcomes[i].failure) failing.push_back(i);
    std::ranges::stable_sort(failing, {}, [&](std::size_t i) { return outcomes[i].failure->source.size(); });
    std::map<std::tuple<FailureKind, int, std::string>, std::vector<std::size_t>> groups;
    std::vector<std::size_t> firsts;
    for (const std::size_t i : failing) {
        const CaseFailure& f = *outcomes[i].failure;
        auto& group = groups[{f.failure.kind, f.failure.signal, f.source}];
        if (group.empty()) firsts.push_back(i);
        group.push_back(i);
    }
    std::string text;
    for (const std::size_t i : firsts) {
        const CaseFailure& f = *outcomes[i].failure;
        std::vector<std::string> same;
        for (const std::size_t other : groups[{f.failure.kind, f.failure.signal, f.source}])
            if (other != i) same.push_back(outcomes[other].failure->name);
        text += failure_report(f, same) + "\n";
    }
    return text;
}

// The cases that pass but for where their run-time stop says it stood.
std::string stop_location_note(const std::vector<ConformCase>& cases, const std::vector<Outcome>& outcomes)
{
    std::vector<std::size_t> noted;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        if (outcomes[i].other_stop_location) noted.push_back(i);
    if (noted.empty()) return "";
    const StopLocations& first = *outcomes[noted.front()].other_stop_location;
    std::string text = "note: " + std::to_string(noted.size()) +
                       " passing cases stop at another location than ours, which is left to each compiler and "
                       "compared only with --stop-location: " +
                       cases[noted.front()].name + " yours \"" + escaped(first.theirs) + "\", ours \"" +
                       escaped(first.ours) + "\"";
    for (std::size_t k = 1; k < std::min<std::size_t>(noted.size(), 8); ++k) text += ", " + cases[noted[k]].name;
    return text + (noted.size() > 8 ? ", ...\n" : "\n");
}

void write_junit_of(const ConformOptions& options, const std::vector<ConformCase>& cases,
                    const std::vector<Outcome>& outcomes, double seconds)
{
    std::vector<JunitCase> rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        JunitCase row{cases[i].name, outcomes[i].seconds, std::nullopt, ""};
        if (const auto& failure = outcomes[i].failure) {
            row.failure_kind = kind_name(failure->failure.kind);
            row.failure_text = failure_report(*failure, {});
        }
        rows.push_back(std::move(row));
    }
    write_junit(*options.junit, "onepass conform " + options.program, rows, seconds);
}

int run_cases(const ConformOptions& options)
{
    std::vector<ConformCase> cases = conform_cases(options.program, options.count, options.seed);
    if (options.only_case) {
        std::erase_if(cases, [&](const ConformCase& c) { return c.name != *options.only_case; });
        if (cases.empty()) {
            std::fprintf(stderr, "onepass conform: no case is named %s (with --count %zu)\n",
                         options.only_case->c_str(), options.count);
            return 2;
        }
    }
    std::atomic<bool> stopped{false};
    const Checker checker{options, stopped};
    std::vector<Outcome> outcomes(cases.size());
    const std::size_t jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    const auto start = std::chrono::steady_clock::now();
    std::printf("onepass conform: %zu cases against our %s (seed %llu), %s\n", cases.size(), options.program.c_str(),
                static_cast<unsigned long long>(options.seed), options.by_meaning ? "by meaning" : "byte for byte");
    std::fflush(stdout);
    std::string error = shared_among(cases.size(), jobs, stopped, [&](std::size_t i) {
        const auto case_start = std::chrono::steady_clock::now();
        outcomes[i].failure = checker.failure_of(cases[i], outcomes[i].other_stop_location);
        if (outcomes[i].failure) keep_in_memory(outcomes[i].failure->ours, outcomes[i].failure->theirs);
        outcomes[i].seconds = seconds_since(case_start);
        return outcomes[i].failure.has_value();
    });

    // The smallest failing sources first, so that the larger ones can often
    // take a source already shrunk.
    std::vector<std::size_t> failing;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        if (outcomes[i].failure) failing.push_back(i);
    std::ranges::stable_sort(failing, {}, [&](std::size_t i) { return cases[i].source.size(); });
    if (options.shrink && failing.size() > *options.shrink) failing.resize(*options.shrink);
    if (error.empty() && !failing.empty()) {
        std::printf("shrinking %zu failing cases\n", failing.size());
        ShrunkSources found;
        error = shared_among(failing.size(), jobs, stopped, [&](std::size_t k) {
            const std::size_t i = failing[k];
            const auto shrink_start = std::chrono::steady_clock::now();
            CaseFailure& failure = *outcomes[i].failure;
            if (!found.take_known(failure)) {
                checker.shrink(failure);
                keep_in_memory(failure.ours, failure.theirs);
                found.add(failure);
            }
            outcomes[i].seconds += seconds_since(shrink_start);
            return true;
        });
    }
    if (!error.empty()) {
        std::fprintf(stderr, "onepass conform: %s\n", error.c_str());
        return 2;
    }
    std::size_t failed = 0;
    for (const Outcome& outcome : outcomes) failed += outcome.failure ? 1 : 0;
    const double seconds = seconds_since(start);
    std::fputs(failures_report(outcomes).c_str(), stdout);
    std::fputs(stop_location_note(cases, outcomes).c_str(), stdout);
    try {
        if (options.keep) keep_failures(*options.keep, outcomes);
        if (options.junit) write_junit_of(options, cases, outcomes, seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "onepass conform: %s\n", e.what());
        return 2;
    }
    std::printf("%zu passed, %zu failed\n", cases.size() - failed, failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int conform_main(int argc, char** argv)
{
    auto parsed = parse_conform_options(argc, argv);
    if (std::holds_alternative<HelpWanted>(parsed)) {
        std::fputs(conform_usage, stdout);
        return 0;
    }
    if (const auto* refusal = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "onepass conform: %s\n%s", refusal->c_str(), conform_usage);
        return 2;
    }
    end_runs_on_stop_signals();
    try {
        return run_cases(std::get<ConformOptions>(parsed));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "onepass conform: %s\n", e.what());
        return 2;
    }
}
