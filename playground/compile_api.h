#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "request_budget.h"
#include "server_limits.h"

using CompilerPaths = std::map<std::string, std::string>;  // by program name

// POST /api/compile {compiler, source} -> {listing, status, error, stop, map,
// stopped_at, hint, compiler_runs}, every compiler run within the request's
// budget; throws Refusal. The map's prefix compiles run side by side.
nlohmann::json compile_reply(const nlohmann::json& request, const CompilerPaths& compilers, const Limits& limits,
                             RequestBudget& budget);
