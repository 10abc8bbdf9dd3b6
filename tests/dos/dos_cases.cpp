/*
 * Checks compiled programs three ways: what DOSBox prints, what asmrun's engine computes and what
 * the case expects. Each case is first made into a .COM program and run on the engine, in
 * parallel; then all the programs go to DOSBox in one run, and the results are compared case by
 * case. The cases, the prepared programs and the DOSBox outcomes are matched by index alone, so a
 * case that could not be made still keeps its place.
 */
#include "dos_cases.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "files.h"
#include "parallel_faults.h"
#include "private_dir.h"
#include "run_program.h"

namespace {

// An empty problem means that both the program and the engine's result were made; otherwise either
// may be left at its default.
struct Prepared {
    DosProgram program;
    RunResult engine;
    std::string problem;
};

// Turns an exception into the case's problem text, so that one bad case is reported and the others
// still run.
Prepared prepared(const DosCase& dos)
{
    Prepared made;
    try {
        made.program.bytes = com_program(dos.listing, dos.inputs);
        made.engine = run_listing({.listing = dos.listing, .inputs = dos.inputs});
    } catch (const std::exception& error) {
        made.problem = error.what();
    }
    return made;
}


std::optional<std::string> disagreement(const DosCase& dos, const Prepared& made, const DosOutcome& outcome)
{
    // The checks go from cause to consequence and the first that fails is reported. The expected
    // values come last: by then DOSBox and the engine agree, so "both disagree" holds. A missing
    // status equals no number, so it fails the status check, and is told from a status of 0 by its
    // presence, not its value.
    std::string found;
    if (!made.problem.empty()) found = "could not be made: " + made.problem;
    else if (!outcome.ran) found = "DOSBox did not come to it";
    else if (outcome.status != (dos.faults ? 5 : 0))
        found = "exit status " + (outcome.status ? std::to_string(*outcome.status) : "other than 0, 5 or 7");
    else if (made.engine.outcome != (dos.faults ? RunOutcome::division_fault : RunOutcome::finished))
        found = "the engine's outcome: " + describe(made.engine);
    else if (outcome.output != printed(made.engine))
        found = "DOSBox and the engine disagree; the engine: " + describe(made.engine);
    else if (made.engine.values != dos.expected)
        found = "both disagree with the expected values";
    if (found.empty()) return std::nullopt;
    return dos.label + ": " + found + "\n--- DOSBox printed\n" + outcome.output + "--- expected values\n" +
           printed(dos.expected) + "--- listing\n" + dos.listing;
}

}  // namespace

DosCase dos_case(std::string label, std::string_view compiler, std::string_view source, Values inputs,
                 Values expected, bool faults)
{
    return {std::move(label), compiled(compiler, source), std::move(inputs), std::move(expected), faults};
}

std::string com_program(const std::string& listing, const Values& inputs)
{
    const PrivateDir dir;
    const std::string path = (dir.path() / "P.COM").string();
    RunSetup setup{.arguments = {"--com", path}};
    // Inputs are passed as asmrun takes them, for example "B=9".
    for (const auto& [name, value] : inputs) setup.arguments.push_back(name + "=" + std::to_string(value));
    const ProgramRun asmrun = run_program(ASMRUN_PATH, listing, setup);
    // With --com, asmrun prints nothing when it succeeds, so output counts as a failure even with
    // status 0.
    if (asmrun.status != 0 || !asmrun.output.empty())
        throw std::runtime_error("asmrun --com exited with status " + std::to_string(asmrun.status) + ": " +
                                 asmrun.errors);
    // The bytes are read before dir goes out of scope and takes the file with it.
    return file_bytes(path);
}

std::string printed(const Values& values)
{
    std::string text;
    // Each value is printed unsigned and then as a signed 16-bit number: 65535 gives "B=65535 -1".
    for (const auto& [name, value] : values)
        text += name + "=" + std::to_string(value) + " " + std::to_string(static_cast<std::int16_t>(value)) + "\r\n";
    return text;
}

std::string printed(const RunResult& engine)
{
    return (engine.outcome == RunOutcome::division_fault ? engine.message + "\r\n" : "") + printed(engine.values);
}

std::vector<std::string> disagreements(const std::vector<DosCase>& cases)
{
    // Compiling and assembling dominate; a case that cannot be made is
    // reported with the others below.
    std::vector<Prepared> made(cases.size());
    // The vector has its full size beforehand and does not grow, so each call writes only its own
    // element. The problem stays in that element too, where the comparison below finds it.
    parallel_faults(cases.size(), [&](std::size_t i) {
        made[i] = prepared(cases[i]);
        return made[i].problem;
    });
    std::vector<DosProgram> programs;
    // Programs that could not be made are passed on as well: leaving one out would shift the
    // outcomes of those after it.
    for (const Prepared& one : made) programs.push_back(one.program);
    const DosBoxRun run = run_on_dosbox(programs);
    std::cout << cases.size() << " programs in one DOSBox run of " << run.took.count() << " ms\n";

    std::vector<std::string> found;
    // An unfinished run gets a line of its own, besides those of the cases it did not reach.
    if (!run.finished) found.push_back(run.problem);
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (auto message = disagreement(cases[i], made[i], run.programs[i])) found.push_back(std::move(*message));
    return found;
}
