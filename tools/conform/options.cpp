/*
 * Reads the arguments of the conform command into a ConformOptions, whose initial values stand for
 * options not given. Words are read from left to right up to "--", and what follows is the
 * command, taken as it is. Options without a value are settled first, a shared step then finds the
 * value for the others, and the required parts are checked only after the loop. A refusal throws,
 * so the first bad word ends the parse.
 */
#include "options.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "case_list.h"
#include "command_failure.h"
#include "whole_number.h"

// The defaults in brackets are written by hand and must agree with the initial values in
// ConformOptions, such as 1048576 with 1 << 20.
const char* const conform_usage =
    "usage: onepass conform --as PROGRAM [options] -- COMMAND [ARGS...]\n"
    "Runs COMMAND as a compiler (the source on standard input, the listing on\n"
    "standard output) on every case and holds it against PROGRAM: progcomp,\n"
    "spacedcomp or barecomp.\n"
    "  --by-meaning      compare what both listings compute, not their bytes\n"
    "  --stop-location   compare where a run-time stop says it stood (else noted)\n"
    "  --count N         generated sources after the fixed cases (2000)\n"
    "  --seed N          seed of the generated sources (1)\n"
    "  --case NAME       run the one case of that name\n"
    "  --timeout SECONDS time a run may take (2)\n"
    "  --max-output N    bytes a run may write beyond our listing (1048576)\n"
    "  --jobs N          runs side by side (one for each core)\n"
    "  --shrink N        shrink the first N failing cases only (all)\n"
    "  --junit FILE      write a JUnit XML report\n"
    "  --keep DIR        write each shrunk failing case as files\n"
    "  --help            show this and stop\n"
    "Ends with status 0 when every case passes, 1 when one fails, 2 on a\n"
    "usage error or when the cases cannot be run.\n";

namespace {

std::optional<std::chrono::milliseconds> read_seconds(std::string_view text)
{
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be used up, so "2s" is refused. from_chars also reads "nan" and "inf":
    // the negated comparison turns away the first, the upper bound the second, and that bound
    // keeps llround in range.
    if (error != std::errc{} || end != text.data() + text.size() || !(seconds > 0) || seconds > 86400)
        return std::nullopt;
    // 1.5 becomes 1500 ms; 0.0001 would round to 0 and is raised to 1, so an accepted time is not
    // zero.
    return std::chrono::milliseconds{std::max<long long>(1, std::llround(seconds * 1000))};
}

// Does not return, so the code after a check may rely on the value, as the use of *timeout does.
[[noreturn]] void refuse(const std::string& message)
{
    throw CommandFailure{conform_status::not_run, message};
}

}  // namespace

std::optional<ConformOptions> parse_conform_options(int argc, char** argv)
{
    ConformOptions options;
    // Starting at 0 means argv must begin with the first option and not with a program name.
    int at = 0;
    for (; at < argc; ++at) {
        std::string_view word = argv[at];
        if (word == "--") {
            ++at;
            break;
        }
        // Returns before the required options are checked, so --help works alone; a bad word ahead
        // of it is still refused.
        if (word == "--help") return std::nullopt;
        if (!word.starts_with("--")) refuse("unexpected " + std::string{word} + ": the COMMAND follows --");
        if (word == "--by-meaning") {
            options.by_meaning = true;
            continue;
        }
        if (word == "--stop-location") {
            options.stop_location = true;
            continue;
        }
        std::string_view value;
        std::string name{word};
        // Both "--count=5" and "--count 5" are read. The split is at the first equals sign, so a
        // value may hold others; in the second form the next word is the value even if it begins
        // with dashes.
        if (const std::size_t equals = word.find('='); word.starts_with("--") && equals != std::string_view::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        } else if (at + 1 < argc) {
            value = argv[++at];
        } else {
            refuse("option " + name + " needs a value");
        }
        const std::string bad = "option " + name + " takes ";
        std::size_t number = 0;
        if (name == "--as") {
            options.program = value;
        } else if (name == "--count") {
            if (!parse_whole(value, options.count)) refuse(bad + "a count");
        } else if (name == "--seed") {
            if (!parse_whole(value, options.seed)) refuse(bad + "a number");
        } else if (name == "--timeout") {
            const auto timeout = read_seconds(value);
            if (!timeout) refuse(bad + "a number of seconds");
            options.timeout = *timeout;
        } else if (name == "--max-output") {
            if (!parse_whole(value, options.max_output)) refuse(bad + "a number of bytes");
        } else if (name == "--jobs") {
            // Zero is refused here because in the options it already stands for one job for each
            // core.
            if (!parse_whole(value, options.jobs) || options.jobs == 0) refuse(bad + "a count of one or more");
        } else if (name == "--shrink") {
            // Read into a plain number first, since shrink is an optional in which unset means all
            // and 0 means none.
            if (!parse_whole(value, number)) refuse(bad + "a count");
            options.shrink = number;
        } else if (name == "--junit") {
            options.junit = value;
        } else if (name == "--keep") {
            options.keep = value;
        } else if (name == "--case") {
            options.only_case = value;
        } else {
            refuse("unknown option " + name);
        }
    }
    // If no "--" was met, `at` has reached argc, the command stays empty and is refused below.
    for (; at < argc; ++at) options.command.emplace_back(argv[at]);
    if (options.program.empty()) refuse("--as PROGRAM is needed");
    if (!is_our_program(options.program))
        refuse("--as takes progcomp, spacedcomp or barecomp, not " + options.program);
    if (options.command.empty()) refuse("the COMMAND to test is needed after --");
    return options;
}
