#include "commands.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "com_program.h"
#include "compile_source.h"
#include "failure.h"
#include "onepass_status.h"
#include "options.h"
#include "replaced_file.h"
#include "run_limits.h"
#include "run_listing.h"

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

int status_of(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::finished: return 0;
    case RunOutcome::compile_error: return onepass_status::compile_failed;
    case RunOutcome::assembler_failure: return exit_status::assembler_failure;
    case RunOutcome::division_fault: return exit_status::division_fault;
    case RunOutcome::step_limit: return exit_status::step_limit;
    }
    return exit_status::set_up_failure;
}

template <typename Variables>
void check_inputs_are_variables(const Options& options, const Variables& variables)
{
    for (const auto& [name, value] : options.inputs)
        if (!variables.contains(name))
            throw Failure{onepass_status::bad_usage, name + " is not a variable of " + options.files.front()};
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

}  // namespace

int check_command(int argc, char** argv)
{
    const Options options = read_options(argc, argv, {.many_files = true});
    int status = 0;
    for (const std::string& file : options.files) {
        try {
            const Compiled compiled = compile_file(file, options.compiler);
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
    // A listing that never ran has no variables to check the names against.
    const bool ran = result.outcome == RunOutcome::finished || result.outcome == RunOutcome::division_fault ||
                     result.outcome == RunOutcome::step_limit;
    if (ran) check_inputs_are_variables(options, result.values);
    if (result.outcome != RunOutcome::finished)
        throw Failure{status_of(result.outcome), options.files.front() + ": " + result.message};
    std::string values;
    for (const auto& [name, value] : result.values)
        values += name + "=" + std::to_string(value) + " " + std::to_string(static_cast<std::int16_t>(value)) + "\n";
    write_standard_output(values);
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
        throw Failure{status_of(build.refusal->outcome), options.files.front() + ": " + build.refusal->message};
    check_inputs_are_variables(options, build.variables);
    report_notes(build.notes);
    write_file(*options.output, build.program);
    return 0;
}
