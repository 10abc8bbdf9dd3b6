#include "commands.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "com_program.h"
#include "compile_source.h"
#include "failure.h"
#include "fault_source_line.h"
#include "onepass_status.h"
#include "options.h"
#include "replaced_file.h"
#include "run_limits.h"
#include "run_listing.h"
#include "run_values.h"

namespace {

void report(const Diagnostic& diagnostic, const Options& options)
{
    write_fully(STDERR_FILENO, options.json_diagnostics ? diagnostic_json(diagnostic)
                                                      : diagnostic_text(diagnostic, colours_diagnostics(options.colour)));
}

// The compiled file, or nothing once its diagnostic is reported.
std::optional<Compiled> compiled_or_reported(const Options& options)
{
    Compiled compiled = compile_file(options.files.front(), options.compiler);
    if (compiled.unread_note) report_notes({*compiled.unread_note});
    if (!compiled.diagnostic) return compiled;
    report(*compiled.diagnostic, options);
    return std::nullopt;
}

std::string default_listing_name(const std::string& file)
{
    return std::filesystem::path{file}.replace_extension(".asm").string();
}

// Every file onepass writes goes through replace_file: a failed write
// leaves the file that was there, and a device is written, never removed.
void write_file(const std::string& path, std::string_view bytes)
{
    if (const auto failure = replace_file(path, bytes)) throw Failure{onepass_status::unwritable_output, *failure};
}

// A run's failures keep asmrun's statuses, but a compile error is one of onepass's own.
int onepass_status_of(RunOutcome outcome)
{
    return outcome == RunOutcome::compile_error ? onepass_status::compile_failed : status_of(outcome);
}

void check_inputs_are_variables(const Options& options, const auto& variables)
{
    if (const auto name = unknown_variable(options.inputs, variables))
        throw Failure{onepass_status::bad_usage, *name + " is not a variable of " + options.files.front()};
}

// nasm under the same limit as each compiler run.
const AssemblerWatch assembler_watch{program_time_limit, {}};

// The engine's work, its failure to set up or carry out a run a Failure.
template <typename Work>
auto from_engine(const Work& work)
{
    try {
        return work();
    } catch (const std::runtime_error& error) {
        throw Failure{exit_status::set_up_failure, error.what()};
    }
}

// A division fault at the source line that made the division, as a
// compile error is given, so that an editor jumps to it: FILE:LINE: error:
// and the engine's message, which names the listing line. False when the
// source line is not known.
bool reported_at_source_line(const Options& options, const Compiled& compiled, const RunResult& result)
{
    const std::optional<int> line =
        result.fault_listing_line > 0 ? source_line_of(compiled, options.compiler, result.fault_listing_line)
                                      : std::nullopt;
    if (line)
        write_fully(STDERR_FILENO, options.files.front() + ":" + std::to_string(*line) + ": error: " + result.message + "\n");
    return line.has_value();
}

}  // namespace

int check_command(int argc, char** argv)
{
    const Options options = read_options(argc, argv, {.many_files = true});
    int status = 0;
    for (const std::string& file : options.files) {
        try {
            const Compiled compiled = compile_file(file, options.compiler);
            if (compiled.unread_note) report_notes({*compiled.unread_note});
            if (compiled.diagnostic) report(*compiled.diagnostic, options);
            if (compiled.diagnostic) status = std::max(status, onepass_status::compile_failed);
        } catch (const Failure& failure) {
            report_failure(failure.what());
            status = std::max(status, failure.status);
        }
    }
    return status;
}

int build_command(int argc, char** argv)
{
    const Options options = read_options(argc, argv, {.output = true});
    const std::string& file = options.files.front();
    const std::string output = options.output.value_or(default_listing_name(file));
    std::error_code error;
    if (std::filesystem::equivalent(file, output, error))
        throw Failure{onepass_status::bad_usage, "build: the listing would replace the source " + file + "; name another with -o"};
    const std::optional<Compiled> compiled = compiled_or_reported(options);
    if (!compiled) return onepass_status::compile_failed;
    write_file(output, compiled->output.bytes);
    return 0;
}

int run_command(int argc, char** argv)
{
    const Options options = read_options(argc, argv, {.inputs = true, .max_steps = true});
    const std::optional<Compiled> compiled = compiled_or_reported(options);
    if (!compiled) return onepass_status::compile_failed;
    const RunResult result = from_engine(
        [&] { return run_listing({compiled->output.bytes, options.inputs, options.max_steps, 0}, assembler_watch); });
    report_notes(result.notes);
    if (has_run(result.outcome)) check_inputs_are_variables(options, result.values);
    if (result.outcome == RunOutcome::division_fault && reported_at_source_line(options, *compiled, result))
        return exit_status::division_fault;
    if (result.outcome != RunOutcome::finished)
        throw Failure{onepass_status_of(result.outcome), options.files.front() + ": " + result.message};
    write_standard_output(variable_lines(result.values));
    return 0;
}

int com_command(int argc, char** argv)
{
    const Options options = read_options(argc, argv, {.output = true, .inputs = true});
    if (!options.output) throw Failure{onepass_status::bad_usage, "com: -o PROG.COM names the program to write"};
    const std::optional<Compiled> compiled = compiled_or_reported(options);
    if (!compiled) return onepass_status::compile_failed;
    const ComBuild build = from_engine(
        [&] { return build_com_program({compiled->output.bytes, options.inputs, options.max_steps, 0}, assembler_watch); });
    if (build.refusal)
        throw Failure{onepass_status_of(build.refusal->outcome), options.files.front() + ": " + build.refusal->message};
    check_inputs_are_variables(options, build.variables);
    report_notes(build.notes);
    write_file(*options.output, build.program);
    return 0;
}
