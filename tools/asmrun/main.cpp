// asmrun: runs a compiler's listing, read from standard input, on an
// emulated 8086 and prints each variable's final value.
//
//   asmrun [--max-steps N] [NAME=value ...] < listing
//   asmrun --com FILE [NAME=value ...] < listing
//
// With --com it runs nothing (--max-steps has no effect): it writes FILE, a
// DOS .COM program that starts with the values given and prints its
// variables as asmrun does when it ends.
//
// A value is 0 to 65535, or -32768 to -1 for the same 16-bit words. Output:
// one line per variable, sorted by name, "NAME=unsigned signed", for example
// "X=65535 -1". Any failure prints one line "asmrun: message" on standard
// error, nothing on standard output, and exits with a status of its own
// (exit_status.h). A stop signal ends the run as it would, leaving no
// private directory and no nasm behind.

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "com_program.h"
#include "exit_status.h"
#include "replaced_file.h"
#include "run_listing.h"
#include "standard_streams.h"
#include "stop_signals.h"

namespace {

using exit_status::bad_arguments;

constexpr std::string_view usage =
    "usage: asmrun [--max-steps N] [NAME=value ...] < listing\n"
    "       asmrun --com FILE [NAME=value ...] < listing\n"
    "Assembles a compiler's listing with nasm, runs it on an emulated 8086 and\n"
    "prints the final value of each variable, sorted by name: NAME=unsigned signed.\n"
    "  --max-steps N  execute at most N instructions (default 1000000)\n"
    "  NAME=value     start the variable at value, -32768 to 65535 (default 0)\n"
    "  --com FILE     run nothing: write FILE, a DOS .COM program of the listing\n"
    "                 that prints its variables so when it ends\n"
    "  --help         print this text\n";

// "Exit status: 0 finished (or FILE written), 1 bad arguments, ...", the
// statuses filling lines of at most 78 characters.
std::string exit_statuses()
{
    constexpr std::size_t width = 78;
    std::string text = "Exit status:";
    std::size_t line_start = 0;
    for (const auto& [status, meaning] : exit_status::meanings) {
        std::string item = std::to_string(status) + " " + std::string{meaning};
        item += status == exit_status::meanings.back().status ? "." : ",";
        if (text.size() - line_start + 1 + item.size() > width) {
            text += "\n";
            line_start = text.size();
        } else {
            text += " ";
        }
        text += item;
    }
    return text + "\n";
}

int status_of(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::finished: return exit_status::finished;
    case RunOutcome::compile_error: return exit_status::compile_error;
    case RunOutcome::assembler_failure: return exit_status::assembler_failure;
    case RunOutcome::division_fault: return exit_status::division_fault;
    case RunOutcome::step_limit: return exit_status::step_limit;
    }
    return exit_status::set_up_failure;
}

template <typename Number>
bool parse_whole(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

std::uint16_t parse_value(std::string_view argument, std::string_view text)
{
    long value = 0;
    if (!parse_whole(text, value) || value < -32768 || value > 65535)
        fail(bad_arguments, "a value is a whole number from -32768 to 65535: " + std::string{argument});
    return static_cast<std::uint16_t>(value);
}

// Names are letters, upper-cased as the compilers do.
std::string parse_name(std::string_view argument, std::string_view text)
{
    const bool letters = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (!letters) fail(bad_arguments, "a variable name is letters only: " + std::string{argument});
    std::string name{text};
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

ListingRun parse_arguments(int count, char** arguments, std::optional<std::string>& com_file)
{
    ListingRun run;
    for (int i = 1; i < count; ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--com") {
            if (++i == count) fail(bad_arguments, "--com needs the name of the file to write");
            com_file = arguments[i];
            continue;
        }
        if (argument == "--help") {
            write_standard_output(std::string{usage} + exit_statuses());
            std::exit(exit_status::finished);
        }
        if (argument == "--max-steps") {
            if (++i == count || !parse_whole(std::string_view{arguments[i]}, run.max_steps) || run.max_steps == 0)
                fail(bad_arguments, "--max-steps needs a whole number of at least 1");
            continue;
        }
        const std::size_t equals = argument.find('=');
        if (equals == std::string_view::npos) fail(bad_arguments, "expected NAME=value or --max-steps N, got " + std::string{argument});
        run.inputs[parse_name(argument, argument.substr(0, equals))] = parse_value(argument, argument.substr(equals + 1));
    }
    return run;
}

void check_inputs_are_variables(const ListingRun& run, const auto& variables)
{
    for (const auto& [name, value] : run.inputs)
        if (!variables.contains(name)) fail(bad_arguments, name + " is not a variable of the listing");
}

int write_com_file(const std::string& path, const ListingRun& run)
{
    ComBuild build;
    try {
        build = build_com_program(run);
    } catch (const std::runtime_error& error) {
        fail(exit_status::set_up_failure, error.what());
    }
    if (build.refusal) fail(status_of(build.refusal->outcome), build.refusal->message);
    write_notes(build.notes);
    check_inputs_are_variables(run, build.variables);
    if (auto failure = replace_file(path, build.program)) fail(exit_status::set_up_failure, *failure);
    return exit_status::finished;
}

}  // namespace

int main(int argc, char** argv)
{
    keep_standard_streams_taken();
    // A closed output pipe is a write failure like any other.
    std::signal(SIGPIPE, SIG_IGN);
    end_assembly_work_on_stop_signals();
    std::optional<std::string> com_file;
    ListingRun run = parse_arguments(argc, argv, com_file);
    run.listing = read_listing();
    if (com_file) return write_com_file(*com_file, run);

    RunResult result;
    try {
        result = run_listing(run);
    } catch (const std::runtime_error& error) {
        fail(exit_status::set_up_failure, error.what());
    }
    write_notes(result.notes);
    // A listing that never ran has no variables to check the names against.
    const bool ran = result.outcome == RunOutcome::finished || result.outcome == RunOutcome::division_fault ||
                     result.outcome == RunOutcome::step_limit;
    if (ran) check_inputs_are_variables(run, result.values);
    if (result.outcome != RunOutcome::finished) fail(status_of(result.outcome), result.message);
    std::string output;
    for (const auto& [name, value] : result.values)
        output += name + "=" + std::to_string(value) + " " + std::to_string(static_cast<std::int16_t>(value)) + "\n";
    write_standard_output(output);
    return exit_status::finished;
}
