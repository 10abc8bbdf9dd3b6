#pragma once

#include <nlohmann/json.hpp>

#include "request_budget.h"
#include "server_limits.h"

// POST /api/run {listing, inputs, max_steps} -> {outcome, message, values,
// variables, trace, trace_limit, trace_cut, max_steps}, nasm in a slot of the
// request's budget; throws Refusal.
//
// Each trace step is an array [line, ip, flags, ax, bx, dx, sp, changed]
// with the machine as the instruction on listing line `line` left it, and
// two more elements [variable, value] when it wrote one: `variable` indexes
// `variables`, the names of `values` in order. The stack goes as its
// change: `changed` holds the words from SP upward, top first, up to the
// last one that differs from what the step before showed at its address,
// so a push sends one word and a pop none. The steps end where the reply
// would pass limits.max_run_reply bytes, and trace_cut then says so.
nlohmann::json run_reply(const nlohmann::json& request, const Limits& limits, RequestBudget& budget);
