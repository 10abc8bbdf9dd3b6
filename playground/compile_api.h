#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "child_slots.h"
#include "child_wait.h"
#include "server_limits.h"

using CompilerPaths = std::map<std::string, std::string>;  // by program name

// POST /api/compile {compiler, source} -> {listing, status, error, stop, map,
// stopped_at, hint, compiler_runs}, each compiler run under the watch; throws
// Refusal. The map's prefix compiles also use the slots the server has free.
nlohmann::json compile_reply(const nlohmann::json& request, const CompilerPaths& compilers, const Limits& limits,
                             const ChildWatch& watch, ChildSlots& slots);
