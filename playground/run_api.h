#pragma once

#include <nlohmann/json.hpp>

#include "child_wait.h"
#include "server_limits.h"

// POST /api/run {listing, inputs, max_steps} -> {outcome, message, values,
// trace, trace_limit, trace_cut, max_steps}, nasm under the watch; throws
// Refusal.
nlohmann::json run_reply(const nlohmann::json& request, const Limits& limits, const ChildWatch& watch);
