/*
 * Runs the built programs on related inputs and compares what they write. The runs come from
 * checked_run, which counts a run, judges its ending and splits its output; a fault found there is
 * returned before that run is compared with another. The comparisons then use as much as the
 * relation promises: the raw output, the listing alone, or the ending and status too.
 * saved_input_fault chooses the relations that suit a program and an input. The run counters are
 * the state shared between calls, and they are atomic because checks run on several threads.
 */
#include "relations.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "input_variants.h"
#include "listing_bytes.h"
#include "output_shape.h"
#include "run_program.h"

namespace {

using Ending = OutputReading::Ending;

// The reading is filled in even when the run has a fault, so look at fault first and rely on
// reading only when it is empty.
struct CheckedRun {
    ProgramRun run;
    OutputReading reading;
    std::string fault;
};

std::atomic<std::size_t> runs_made[3];

// A name other than progcomp or spacedcomp falls through to the third counter, barecomp's.
std::atomic<std::size_t>& runs_counter(std::string_view program)
{
    return runs_made[program == "progcomp" ? 0 : program == "spacedcomp" ? 1 : 2];
}

CheckedRun checked_run(std::string_view program, std::string_view input)
{
    // Counted before the run starts, so a run that ends in a fault is included.
    ++runs_counter(program);
    CheckedRun checked{run_program(compiler_path(program), input), {}, {}};
    checked.fault = run_fault(program, checked.run);
    if (!checked.fault.empty()) checked.fault = std::string{program} + ": " + checked.fault;
    checked.reading = read_output(program, checked.run.output);
    return checked;
}

bool complete(const CheckedRun& checked)
{
    return checked.fault.empty() && checked.reading.ending == Ending::complete;
}

std::string differing(std::string_view what, std::string_view expected, std::string_view actual)
{
    return std::string{what} + ": " + describe_difference(expected, actual);
}

bool has_blank(std::string_view input)
{
    return std::any_of(input.begin(), input.end(), is_blank);
}

// The first word, upper-cased, after any blanks.
std::string first_word(std::string_view input)
{
    std::string word;
    std::size_t at = 0;
    while (at < input.size() && is_blank(input[at])) ++at;
    // The word ends at the first character that is not a letter: "  ab1" gives "AB", and an input
    // that starts with a digit gives an empty word. The casts matter because isalpha and toupper
    // are undefined for negative char values.
    for (; at < input.size() && std::isalpha(static_cast<unsigned char>(input[at])); ++at)
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(input[at])));
    return word;
}

// Inputs whose meaning changes inside a program: a byte 26 ends progcomp's
// input early, and a statement word as target starts another statement.
bool embeds_unchanged(std::string_view assignment)
{
    return assignment.find('\x1a') == std::string_view::npos && !is_statement_word(first_word(assignment));
}

}  // namespace

std::size_t runs_of(std::string_view program)
{
    return runs_counter(program);
}

std::string single_run_fault(std::string_view program, std::string_view input)
{
    return checked_run(program, input).fault;
}

std::string compile_fault(std::string_view program, std::string_view input)
{
    const CheckedRun checked = checked_run(program, input);
    if (!checked.fault.empty()) return checked.fault;
    // The stack stop is an allowed ending and leaves fault empty, yet it counts as a failure here,
    // as an error report does.
    if (!complete(checked)) return std::string{program} + " did not compile it: " + c_escaped(checked.run.output.substr(0, 400));
    return {};
}

std::string bare_spaced_difference(std::string_view input)
{
    const CheckedRun bare = checked_run("barecomp", input);
    const CheckedRun spaced = checked_run("spacedcomp", input);
    if (!bare.fault.empty()) return bare.fault;
    if (!spaced.fault.empty()) return spaced.fault;
    // spacedcomp names the whole token while barecomp names the half it missed, so the messages
    // differ by design. The listings before the error must still be equal.
    if (spaced.reading.message == "':=' Expected") {
        const bool either_half = bare.reading.message == "':' Expected" || bare.reading.message == "'=' Expected";
        if (!either_half || bare.reading.listing != spaced.reading.listing)
            return differing("barecomp against spacedcomp at ':='", spaced.run.output, bare.run.output);
        return {};
    }
    // The code location in a stop message names a place in each program.
    if (bare.reading.listing != spaced.reading.listing || bare.reading.ending != spaced.reading.ending ||
        bare.run.status != spaced.run.status ||
        (bare.reading.ending != Ending::runtime_stop && bare.run.output != spaced.run.output))
        return differing("barecomp against spacedcomp", spaced.run.output, bare.run.output);
    return {};
}

std::string embedding_difference(std::string_view assignment, bool whole)
{
    const CheckedRun spaced = checked_run("spacedcomp", assignment);
    if (!spaced.fault.empty()) return spaced.fault;
    // A generated assignment may run out of stack but may not be rejected. For other input, an
    // ending without a whole listing leaves nothing to embed, and the relation holds.
    if (spaced.reading.ending != Ending::complete)
        return whole && spaced.reading.ending != Ending::runtime_stop ? "spacedcomp did not compile it" : "";
    if (!whole && !embeds_unchanged(assignment)) return {};

    const CheckedRun program = checked_run("progcomp", "BEGIN " + std::string{assignment} + "; END.\n");
    if (!program.fault.empty()) return program.fault;
    const std::string head = comment_line() + spaced.run.output;
    const std::string expected = head + exit_sequence();
    switch (program.reading.ending) {
    // progcomp can run out of stack on an assignment that spacedcomp finished. What it wrote until
    // then must be the beginning of the expected output.
    case Ending::runtime_stop:
        if (!expected.starts_with(program.reading.listing))
            return differing("progcomp's stopped listing against spacedcomp's", expected, program.run.output);
        return {};
    // For arbitrary input an error is allowed, but only after the assignment: the listing must be
    // exactly the comment line and spacedcomp's lines, with no part of the exit sequence.
    case Ending::error_report:
        if (whole || program.reading.listing != head)
            return differing("progcomp against spacedcomp", expected, program.run.output);
        return {};
    case Ending::complete:
        if (program.run.output != expected)
            return differing("progcomp against spacedcomp", expected, program.run.output);
    }
    // Reached only when a complete run wrote exactly what was expected.
    return {};
}

std::string variant_difference(std::string_view program, std::string_view input,
                               const std::vector<std::string>& variants)
{
    const CheckedRun original = checked_run(program, input);
    if (!original.fault.empty()) return original.fault;
    for (const std::string& variant : variants) {
        const CheckedRun changed = checked_run(program, variant);
        if (!changed.fault.empty()) return changed.fault;
        // Whole outputs are compared, so error messages and the location in a stop message must
        // match as well.
        if (original.run.output != changed.run.output || original.run.status != changed.run.status)
            return differing("the variant " + c_escaped(std::string_view{variant}.substr(0, 400)), original.run.output,
                             changed.run.output);
    }
    return {};
}

std::string truncation_difference(std::string_view input)
{
    const CheckedRun full = checked_run("progcomp", input);
    if (!full.fault.empty()) return full.fault;
    // Without a whole listing there is nothing to hold the cuts against; callers that need the
    // program to compile check that with compile_fault.
    if (!complete(full)) return {};
    // Cuts run from the empty input to one byte short of the whole, one run each, and stop at the
    // first fault.
    for (std::size_t length = 0; length < input.size(); ++length)
        if (std::string fault = cut_difference(input, full.run.output, length); !fault.empty()) return fault;
    return {};
}

std::string cut_difference(std::string_view input, std::string_view full_listing, std::size_t length)
{
    const CheckedRun cut = checked_run("progcomp", input.substr(0, length));
    const std::string where = "cut after " + std::to_string(length) + " bytes";
    if (!cut.fault.empty()) return where + ": " + cut.fault;
    // A cut that still compiles can have lost nothing that matters, so its output must equal the
    // full one, exit sequence included.
    if (cut.reading.ending == Ending::complete) {
        if (cut.run.output != full_listing) return differing(where, full_listing, cut.run.output);
        return {};
    }
    // A cut that ends in blanks leaves a blank in the lookahead, which ends
    // the construct there: its listing may part from the full one.
    const bool ends_in_blank = length > 0 && is_blank(input[length - 1]);
    // An error report and a stack stop are treated alike here: the lines before either must begin
    // the full listing.
    if (!ends_in_blank && !full_listing.starts_with(cut.reading.listing))
        return differing(where, full_listing, cut.run.output);
    return {};
}

std::string saved_input_fault(std::string_view program, std::string_view input, Rng& rng)
{
    // Recasing draws from rng before the blanks are moved; swapping the two would change the
    // variants a seed gives.
    std::vector<std::string> variants{recased(rng, std::string{input})};
    if (program != "barecomp") variants.push_back(with_blanks_moved(rng, std::string{input}));
    std::string fault = variant_difference(program, input, variants);
    // From here on a relation runs only if those before it held, so the first fault is the one
    // reported. The comparison with barecomp needs blank-free input.
    if (fault.empty() && program != "progcomp" && !has_blank(input)) fault = bare_spaced_difference(input);
    if (fault.empty() && program == "spacedcomp") fault = embedding_difference(input, false);
    // Cutting costs one run per byte, 1025 runs at the limit of 1024 bytes, so longer inputs go
    // without it.
    if (fault.empty() && program == "progcomp" && input.size() <= 1024) fault = truncation_difference(input);
    return fault;
}
