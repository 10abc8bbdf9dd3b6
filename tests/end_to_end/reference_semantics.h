#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "language_generator.h"

// The 16-bit meaning of a generated expression or program: the reference the
// compiled code is held against.

using State = std::map<std::string, std::uint16_t>;

// The value, or nothing when a division by zero faults.
std::optional<std::uint16_t> evaluate(const Expression& expression, const State& state);
// Runs the statements; false when a division by zero faults, with the state
// as the fault left it. The loops must end: those made for meaning do.
bool execute(const Program& program, State& state);

// Every name the expression or program uses.
void collect_names(const Expression& expression, std::set<std::string>& names);
void collect_names(const Program& program, std::set<std::string>& names);

// Starting values for the names, mostly small; some names left unset.
State random_inputs(Rng& rng, const std::set<std::string>& names);
