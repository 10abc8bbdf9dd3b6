/*
 * Turns NAME=value arguments into 16-bit words, and a run's outcome and variables into an exit
 * status and printed lines.
 */
#include "run_values.h"

#include <algorithm>

#include "character_classes.h"
#include "exit_status.h"
#include "whole_number.h"

std::optional<std::string> take_variable_value(std::string_view argument, VariableValues& values)
{
    const std::size_t equals = argument.find('=');
    // Without an equals sign, find gives npos and npos + 1 wraps to 0, so name and text are both
    // the whole argument; letters alone then fail as a number.
    const std::string_view name = argument.substr(0, equals), text = argument.substr(equals + 1);
    if (name.empty() || !std::ranges::all_of(name, is_letter)) return "a variable name is letters only: " + std::string{argument};
    long value = 0;
    if (!parse_whole(text, value) || value < -32768 || value > 65535)
        return "a value is a whole number from -32768 to 65535: " + std::string{argument};
    std::string upper_name{name};
    std::ranges::transform(upper_name, upper_name.begin(), upper);
    // Negative values wrap to the same 16-bit word, so -1 is stored as 65535; a repeated name, in
    // either case, replaces the earlier value.
    values[upper_name] = static_cast<std::uint16_t>(value);
    return std::nullopt;
}

bool has_run(RunOutcome outcome)
{
    return outcome == RunOutcome::finished || outcome == RunOutcome::division_fault || outcome == RunOutcome::step_limit;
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
    // An outcome that matches no case above counts as a set-up failure.
    return exit_status::set_up_failure;
}

std::string variable_lines(const VariableValues& values)
{
    std::string lines;
    // The word 65535 in A gives "A=65535 -1".
    for (const auto& [name, value] : values)
        lines += name + "=" + std::to_string(value) + " " + std::to_string(static_cast<std::int16_t>(value)) + "\n";
    return lines;
}
