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

#include <csignal>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "com_program.h"
#include "command_failure.h"
#include "exit_status.h"
#include "replaced_file.h"
#include "run_listing.h"
#include "run_values.h"
#include "standard_streams.h"
#include "stop_signals.h"
#include "whole_number.h"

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
            if (++i == count || !parse_whole(arguments[i], run.max_steps) || run.max_steps == 0)
                fail(bad_arguments, "--max-steps needs a whole number of at least 1");
            continue;
        }
        if (argument.find('=') == std::string_view::npos) fail(bad_arguments, "expected NAME=value or --max-steps N, got " + std::string{argument});
        if (const auto refusal = take_variable_value(argument, run.inputs)) fail(bad_arguments, *refusal);
    }
    return run;
}

void check_inputs_are_variables(const ListingRun& run, const auto& variables)
{
    if (const auto name = unknown_variable(run.inputs, variables)) fail(bad_arguments, *name + " is not a variable of the listing");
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

int run_command(int argc, char** argv)
{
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
    if (has_run(result.outcome)) check_inputs_are_variables(run, result.values);
    if (result.outcome != RunOutcome::finished) fail(status_of(result.outcome), result.message);
    write_standard_output(variable_lines(result.values));
    return exit_status::finished;
}

}  // namespace

int main(int argc, char** argv)
{
    keep_standard_streams_taken();
    // A closed output pipe is a write failure like any other.
    std::signal(SIGPIPE, SIG_IGN);
    end_assembly_work_on_stop_signals();
    try {
        return run_command(argc, argv);
    } catch (const CommandFailure& failure) {
        return reported("asmrun", failure);
    }
}
