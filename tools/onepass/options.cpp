/*
 * Turns the words after a subcommand's name into an Options, in one pass from left to right.
 * Arguments is the cursor that hands out the words, and an option's branch may take one more word
 * from it as a value. An option that Accepts does not grant falls through to the unknown-option
 * refusal, and each refusal is a Failure thrown with the usage status. Deciding on colour is kept
 * apart, as it depends on the environment and the terminal.
 */
#include "options.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "failure.h"
#include "onepass_status.h"
#include "run_values.h"
#include "whole_number.h"

namespace {

[[noreturn]] void refuse(std::string_view subcommand, const std::string& message)
{
    throw Failure{onepass_status::bad_usage, std::string{subcommand} + ": " + message + " (see onepass --help)"};
}

void read_input(std::string_view subcommand, std::string_view argument, Options& options)
{
    if (const auto refusal = take_variable_value(argument, options.inputs)) refuse(subcommand, *refusal);
}

ColourChoice colour_choice(std::string_view subcommand, std::string_view when)
{
    if (when == "auto") return ColourChoice::automatic;
    if (when == "always") return ColourChoice::always;
    if (when == "never") return ColourChoice::never;
    refuse(subcommand, "--color takes never, always or auto, not " + std::string{when});
}

// A value given as --name=value or as the next argument.
class Arguments {
public:
    Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool more() const { return at_ < argc_; }
    // Does no range check: call it only while words are left, as read_options and value_of do.
    std::string_view next() { return argv_[at_++]; }
    std::string_view value_of(std::string_view subcommand, std::string_view option)
    {
        // Only a missing word is refused; the next word is taken whatever it looks like, even with
        // a leading dash.
        if (at_ == argc_) refuse(subcommand, std::string{option} + " needs a value");
        return next();
    }
    // The value of an option given as --name=value or --name value.
    std::string_view value_of(std::string_view subcommand, std::string_view name, std::optional<std::string_view> attached)
    {
        return attached ? *attached : value_of(subcommand, name);
    }

private:
    int argc_;
    char** argv_;
    // Starts at 1 because argv[0] is the subcommand's own name.
    int at_ = 1;
};

}  // namespace

Options read_options(int argc, char** argv, const Accepts& accepts)
{
    const std::string_view subcommand = argv[0];
    Options options;
    Arguments arguments{argc, argv};
    bool options_ended = false;
    while (arguments.more()) {
        const std::string_view argument = arguments.next();
        // With "--color=never" the name is "--color", 7 of 13 characters, and the attached value
        // starts at 8. Without a "=" find gives npos and the name is the whole argument;
        // "--color=" has an attached value that is empty.
        const std::string_view name = argument.substr(0, argument.find('='));
        const bool has_value = name.size() < argument.size();
        const std::optional<std::string_view> attached =
            has_value ? std::optional{argument.substr(name.size() + 1)} : std::nullopt;
        const bool is_option = !options_ended && argument.starts_with('-') && argument != "-";
        if (!is_option) {
            // The first plain word is the file even when it holds a "=", so in "run a=b X=5" a=b
            // is the file and X=5 an input. "--" ends only the options: NAME=value words after it
            // are still inputs.
            if (accepts.inputs && !options.files.empty() && has_value) read_input(subcommand, argument, options);
            else if (!options.files.empty() && !accepts.many_files) refuse(subcommand, "one file only, not also " + std::string{argument});
            else options.files.emplace_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (name == "--compiler" || argument == "-c") {
            options.compiler = arguments.value_of(subcommand, name, attached);
            if (options.compiler != "progcomp" && options.compiler != "spacedcomp" && options.compiler != "barecomp")
                refuse(subcommand, "the compiler is progcomp, spacedcomp or barecomp, not " + options.compiler);
        } else if (name == "--color") {
            // A bare --color means always and does not take the next word, which is then read as
            // an argument of its own.
            options.colour = attached ? colour_choice(subcommand, *attached) : ColourChoice::always;
        } else if (name == "--diagnostics-format") {
            const std::string_view format = arguments.value_of(subcommand, name, attached);
            if (format != "text" && format != "json")
                refuse(subcommand, "--diagnostics-format takes text or json, not " + std::string{format});
            options.json_diagnostics = format == "json";
        } else if (argument == "-o" && accepts.output) {
            options.output = arguments.value_of(subcommand, argument);
        } else if (name == "--max-steps" && accepts.max_steps) {
            // The number is parsed straight into max_steps, so zero can only be refused after the
            // parse.
            if (!parse_whole(arguments.value_of(subcommand, name, attached), options.max_steps) || options.max_steps == 0)
                refuse(subcommand, "--max-steps needs a whole number of at least 1");
        } else if (argument == "--json" && accepts.json) {
            options.json_trace = true;
        } else {
            refuse(subcommand, "unknown option " + std::string{argument});
        }
    }
    // Lets callers use files.front() without a check of their own.
    if (options.files.empty()) refuse(subcommand, "no file given");
    return options;
}

bool colours_diagnostics(ColourChoice choice)
{
    if (choice != ColourChoice::automatic) return choice == ColourChoice::always;
    const char* no_colour = std::getenv("NO_COLOR");
    const char* terminal = std::getenv("TERM");
    // An unset TERM counts as dumb.
    const bool dumb = terminal == nullptr || std::string_view{terminal} == "dumb";
    return isatty(STDERR_FILENO) == 1 && !dumb && (no_colour == nullptr || *no_colour == '\0');
}
