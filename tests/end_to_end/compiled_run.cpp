/*
 * Passes a source through a compiler process and hands its output to run_listing as the listing,
 * with helpers that shape an assignment for each compiler and turn a result into text.
 */
#include "compiled_run.h"

#include <stdexcept>

#include "run_program.h"

std::string compiled(std::string_view compiler, std::string_view source)
{
    // The exit status is dropped here, so output that ends in a compile error still comes back as
    // a listing; compile_and_run throws on a nonzero status instead.
    return run_program(compiler_path(compiler), source).output;
}

RunResult compile_and_run(std::string_view compiler, std::string_view source, const Values& inputs,
                          std::uint64_t max_steps)
{
    const ProgramRun compiled = run_program(compiler_path(compiler), source);
    if (compiled.status != 0)
        throw std::runtime_error(std::string{compiler} + " exited with status " + std::to_string(compiled.status));
    return run_listing({.listing = compiled.output, .inputs = inputs, .max_steps = max_steps});
}

std::string as_source_for(std::string_view compiler, std::string_view assignment)
{
    if (compiler == "progcomp") return "BEGIN " + std::string{assignment} + "; END.\n";
    if (compiler == "spacedcomp") return std::string{assignment} + "\n";
    return std::string{assignment};
}

std::string describe(const RunResult& result)
{
    std::string text = "outcome " + std::to_string(static_cast<int>(result.outcome)) + " " + result.message + ";";
    for (const auto& [name, value] : result.values) text += " " + name + "=" + std::to_string(value);
    return text;
}
