#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// True for a name that nasm takes as a register, an operand size, a prefix
// or another word that changes what an operand means, so that the listing's
// MOV AX,[NAME] would not read a variable.
bool is_reserved_name(std::string_view name);

// All of them, sorted.
std::span<const std::string_view> reserved_names();

// One note naming every such variable, or none: the engine runs each as the
// variable, but an assembler given the listing as written would read it as
// something else.
std::vector<std::string> name_notes(const std::set<std::string>& variables);
