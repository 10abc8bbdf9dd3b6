#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "run_listing.h"

// What asmrun and `onepass run` and `com` share on their command lines and
// in their output: NAME=value starting values, the statuses of a run's
// outcomes, and the variables' final values. Each refusal is the text that
// the tool frames in its own way.

using VariableValues = std::map<std::string, std::uint16_t>;

// Takes NAME=value into the values: the name letters only, upper-cased as
// the compilers do, the value a 16-bit word given signed or unsigned. The
// refusal, or nothing once taken.
std::optional<std::string> take_variable_value(std::string_view argument, VariableValues& values);

// A name given a starting value that is not a variable of the listing, or
// nothing. A listing that never ran has no variables to check against.
template <typename Variables>
std::optional<std::string> unknown_variable(const VariableValues& inputs, const Variables& variables)
{
    for (const auto& [name, value] : inputs)
        if (!variables.contains(name)) return name;
    return std::nullopt;
}
bool has_run(RunOutcome outcome);

// asmrun's status for the outcome (exit_status.h).
int status_of(RunOutcome outcome);

// One line per variable, sorted by name: "NAME=unsigned signed".
std::string variable_lines(const VariableValues& values);
