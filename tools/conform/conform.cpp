#include "conform.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "bounded_run.h"
#include "case_list.h"
#include "command_failure.h"
#include "failure_cause.h"
#include "failure_groups.h"
#include "failure_report.h"
#include "group_reports.h"
#include "junit_report.h"
#include "options.h"
#include "our_compiler.h"
#include "progress.h"
#include "replaced_file.h"
#include "running_children.h"
#include "share_work.h"
#include "shrink.h"
#include "stop_signals.h"
#include "verdict.h"
#include "whole_write.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view tool_name = "onepass conform";
constexpr std::size_t shrink_tries = 2000;
// What one group's shrinking may take, whatever the learner's compiler costs.
constexpr auto shrink_time = 10s;
constexpr std::size_t our_output_limit = std::size_t{256} << 20;
// A long output is kept only from its start to a little past its first
// difference, so that many failing cases of a flooding command fit in memory.
constexpr std::size_t kept_output = 64 << 10;
constexpr std::size_t kept_past_difference = 4096;

void keep_in_memory(BoundedRun& ours, BoundedRun& theirs)
{
    const auto split = std::ranges::mismatch(ours.output, theirs.output);
    const auto offset = static_cast<std::size_t>(split.in1 - ours.output.begin());
    for (std::string* output : {&ours.output, &theirs.output})
        if (output->size() > kept_output) output->resize(std::max(kept_output, offset + kept_past_difference));
}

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
        CaseFailure failure = runs_on(c.source, c.stream);
        if (!judged(failure)) {
            if (!options_.stop_location) note = differing_stop_locations(failure.ours.output, failure.theirs.output);
            return std::nullopt;
        }
        failure.name = c.name;
        failure.original_depth = failure.depth = c.depth;
        failure.stream_setting = stream_setting(c.stream);
        return failure;
    }

    // The smallest source found that still fails for the same cause, and
    // the runs on it: a depth row by its levels, any other by delta
    // debugging, both within the shrinking time. A stream row stays as it
    // is: its source is hardly read.
    void shrink(CaseFailure& failure, const ConformCase& c) const
    {
        if (c.stream != StreamFault::none) return;
        const auto deadline = std::chrono::steady_clock::now() + shrink_time;
        const auto still_fails = [&](const std::string& candidate) {
            if (stopped_) return false;
            CaseFailure other = runs_on(candidate);
            return judged(other) && other.cause == failure.cause;
        };
        std::string smallest = failure.source;
        int depth = c.depth;
        if (c.at_depth) {
            depth = shrunk_depth(c.depth, [&](int d) { return still_fails(c.at_depth(d)); }, deadline);
            smallest = c.at_depth(depth);
        } else {
            smallest = shrunk(failure.source, still_fails, shrink_tries, deadline);
        }
        if (smallest == failure.source) return;
        CaseFailure shrunk_failure = runs_on(smallest);
        if (!judged(shrunk_failure) || shrunk_failure.cause != failure.cause) return;
        shrunk_failure.name = failure.name;
        shrunk_failure.original_size = failure.original_size;
        shrunk_failure.original_depth = failure.original_depth;
        shrunk_failure.depth = depth;
        shrunk_failure.unshrunk_difference = differing_lines_text(failure);
        failure = std::move(shrunk_failure);
    }

private:
    CaseFailure runs_on(const std::string& source, StreamFault stream = StreamFault::none) const
    {
        CaseFailure failure{"", source.size(), source, {}, ours(source, stream), {}, "", "", 0, 0, ""};
        failure.theirs = theirs(source, failure.ours.output.size(), stream);
        return failure;
    }

    // Gives the runs their verdict and cause; false when the learner's run
    // passes.
    bool judged(CaseFailure& failure) const
    {
        const auto verdict = verdict_of(failure.ours, failure.theirs);
        if (!verdict) return false;
        failure.failure = *verdict;
        failure.cause = cause_of(failure.failure, failure.ours, failure.theirs, options_.by_meaning);
        keep_in_memory(failure.ours, failure.theirs);
        return true;
    }

    BoundedRun ours(const std::string& source, StreamFault stream) const
    {
        BoundedRun run = run_bounded({ours_path_}, source, {std::max<std::chrono::milliseconds>(options_.timeout, 30s),
                                                            our_output_limit, stream});
        if (run.timed_out || run.over_output || run.signal != 0)
            throw std::runtime_error("our " + options_.program + " did not end normally on \"" +
                                     c_escaped(source.substr(0, 80)) + "\"");
        return run;
    }

    BoundedRun theirs(const std::string& source, std::size_t our_size, StreamFault stream) const
    {
        return run_bounded(options_.command, source, {options_.timeout, our_size + options_.max_output, stream});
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

extern "C" void end_runs_and_stop(int signal)
{
    refuse_child_starts();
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
    if (const auto failure = replace_file(path.string(), bytes)) throw std::runtime_error(*failure);
}

void keep_failures(const std::filesystem::path& folder, const std::vector<FailureGroup>& groups)
{
    std::filesystem::create_directories(folder);
    for (const FailureGroup& group : groups) {
        const CaseFailure& failure = group.example;
        const std::string base = file_name_of(failure.name);
        write_bytes(folder / (base + ".source"), failure.source);
        write_bytes(folder / (base + ".expected"), failure.ours.output);
        write_bytes(folder / (base + ".got"), failure.theirs.output);
    }
}

void print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Shrinks the first `to_shrink` groups' examples side by side and prints
// every group in order, each as soon as it and those before it are done.
// Returns the first error, or nothing.
std::string shrink_and_report(const CaseList& cases, std::vector<FailureGroup>& groups, std::size_t to_shrink,
                              std::size_t jobs, const Checker& checker, std::atomic<bool>& stopped)
{
    to_shrink = std::min(to_shrink, groups.size());
    if (to_shrink != 0) print("shrinking one case of each of " + counted(to_shrink, "failure group") + "\n");
    std::mutex guard;
    std::vector<bool> ready(groups.size(), false);
    std::size_t next_printed = 0;
    const auto mark_ready = [&](std::size_t k) {
        const std::lock_guard lock{guard};
        ready[k] = true;
        for (; next_printed < groups.size() && ready[next_printed]; ++next_printed)
            print(group_report(cases, groups[next_printed]));
    };
    for (std::size_t k = to_shrink; k < groups.size(); ++k) ready[k] = true;
    try {
        share_work(to_shrink, jobs > 1 ? jobs - 1 : 0, [&](std::size_t k) {
            if (!stopped) checker.shrink(groups[k].example, cases.at(groups[k].example_index));
            mark_ready(k);
        });
    } catch (const std::exception& e) {
        stopped = true;
        return e.what();
    }
    if (to_shrink == 0 && !groups.empty()) mark_ready(0);
    return "";
}

// What the JUnit report needs of every case, gathered only when it is asked.
struct JunitRecord {
    std::vector<float> seconds;
    std::map<std::size_t, std::pair<std::string, std::string>> failures;   // the kind and the report
    std::mutex guard;
};

// The example of each group with its shrunk source, every other case as it
// failed; `indices` those run.
void write_junit_of(const ConformOptions& options, const CaseList& cases, const std::vector<std::size_t>& indices,
                    JunitRecord& record, const std::vector<FailureGroup>& groups, double seconds)
{
    for (const FailureGroup& group : groups)
        record.failures[group.example_index].second = failure_report(group.example, 0, {});
    std::vector<JunitCase> rows;
    for (const std::size_t i : indices) {
        JunitCase row{cases.name_of(i), record.seconds[i], std::nullopt, ""};
        if (const auto at = record.failures.find(i); at != record.failures.end()) {
            row.failure_kind = at->second.first;
            row.failure_text = at->second.second;
        }
        rows.push_back(std::move(row));
    }
    write_junit(*options.junit, "onepass conform " + options.program, rows, seconds);
}

int run_cases(const ConformOptions& options)
{
    const CaseList all_cases{options.program, options.count, options.seed};
    std::optional<std::size_t> only;
    if (options.only_case) {
        only = all_cases.find(*options.only_case);
        if (!only)
            throw CommandFailure{conform_status::not_run, "no case is named " + *options.only_case + " (with --count " +
                                                              std::to_string(options.count) + ")"};
    }
    const std::size_t count = only ? 1 : all_cases.size();
    const auto index_of = [&](std::size_t k) { return only ? *only : k; };
    std::atomic<bool> stopped{false};
    const Checker checker{options, stopped};
    const std::size_t jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    const auto start = std::chrono::steady_clock::now();
    std::printf("onepass conform: %zu cases against our %s (seed %llu), %s\n", count, options.program.c_str(),
                static_cast<unsigned long long>(options.seed), options.by_meaning ? "by meaning" : "byte for byte");
    std::fflush(stdout);

    FailureGroups gathered;
    std::mutex notes_guard;
    std::map<std::size_t, StopLocations> notes;
    JunitRecord junit;
    if (options.junit) junit.seconds.resize(all_cases.size());
    std::string error = shared_among(count, jobs, stopped, [&](std::size_t k) {
        const std::size_t i = index_of(k);
        const auto case_start = std::chrono::steady_clock::now();
        const ConformCase c = all_cases.at(i);
        std::optional<StopLocations> note;
        auto failure = checker.failure_of(c, note);
        if (note) {
            const std::lock_guard lock{notes_guard};
            notes.emplace(i, std::move(*note));
        }
        if (options.junit) {
            junit.seconds[i] = static_cast<float>(seconds_since(case_start));
            if (failure) {
                const std::lock_guard lock{junit.guard};
                junit.failures[i] = {kind_name(failure->failure.kind), failure_report(*failure, 0, {})};
            }
        }
        if (!failure) return false;
        gathered.add(i, std::move(*failure), category_of(c.name) == "table");
        return true;
    });

    std::vector<FailureGroup> groups = gathered.taken();
    if (error.empty())
        error = shrink_and_report(all_cases, groups, options.shrink.value_or(groups.size()),
                                  jobs, checker, stopped);
    if (!error.empty()) throw CommandFailure{conform_status::not_run, error};
    std::size_t failed = 0;
    for (const FailureGroup& group : groups) failed += group.members.size();
    const double seconds = seconds_since(start);
    print(stop_location_note(all_cases, notes));
    if (!only) print(category_summary(all_cases, options.count, groups));
    if (options.keep) keep_failures(*options.keep, groups);
    if (options.junit) {
        std::vector<std::size_t> indices;
        for (std::size_t k = 0; k < count; ++k) indices.push_back(index_of(k));
        write_junit_of(options, all_cases, indices, junit, groups, seconds);
    }
    std::printf("%zu passed, %zu failed\n", count - failed, failed);
    return failed == 0 ? conform_status::passed : conform_status::failed;
}

}  // namespace

int conform_main(int argc, char** argv)
{
    std::optional<ConformOptions> options;
    try {
        options = parse_conform_options(argc, argv);
    } catch (const CommandFailure& refusal) {
        // A refused command line is followed by the usage.
        const int status = reported(tool_name, refusal);
        write_fully(STDERR_FILENO, conform_usage);
        return status;
    }
    if (!options) {
        std::fputs(conform_usage, stdout);
        return conform_status::passed;
    }
    end_runs_on_stop_signals();
    try {
        // What a learner's compiler starts in a session of its own is ended too.
        become_child_subreaper();
        return run_cases(*options);
    } catch (const CommandFailure& failure) {
        return reported(tool_name, failure);
    } catch (const std::exception& e) {
        return reported(tool_name, CommandFailure{conform_status::not_run, e.what()});
    }
}
