#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "request_budget.h"
#include "server_limits.h"

// The compilers' trace variants, by the name of their program.
using CompilerPaths = std::map<std::string, std::string>;

// POST /api/compile {compiler, source, steps} -> {listing, status, error,
// stop, map, line_reads, stopped_at, hint, compiler_runs, and when steps is
// true: steps, steps_cut}, from one run of the compiler's trace variant
// within the request's budget; throws Refusal. line_reads gives, for each
// listing line, the bytes of source read when it was written; steps is the
// trace itself (docs/trace-format.md), or null when it is longer than the
// server keeps.
nlohmann::json compile_reply(const nlohmann::json& request, const CompilerPaths& compilers, const Limits& limits,
                             RequestBudget& budget);
