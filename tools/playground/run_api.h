#pragma once

#include <nlohmann/json.hpp>

#include "request_budget.h"
#include "server_limits.h"

// POST /api/run {listing, inputs, max_steps, first_step} -> {outcome,
// message, values, variables, addresses, registers, first_step, steps,
// start, trace, trace_limit, trace_cut, max_steps, notes, and with
// first_step 0 code and code_start}, nasm in a slot of the request's budget
// (the reply made by run_request, as the page makes it);
// throws Refusal.
//
// The run is the same each time, so a request traces the stretch of it
// that starts after first_step instructions (0 by default, less than
// max_steps), running the ones before it untraced; `steps` counts the
// instructions of the whole run. `start` is the machine before the
// stretch's first step: {registers, stack, values}, every register in the
// order of `registers`, the words from SP up, and each variable's value in
// the order of `variables`, whose words lie at `addresses`.
//
// Each trace step is an array [line, registers, changed] with the machine
// as the instruction on listing line `line` left it, and two more elements
// [variable, value] when it wrote one: `variable` indexes `variables`, the
// names of `values` in order. `registers` holds [index, value, ...] for
// each register that differs from the step before (or from the start),
// `index` into `registers`. The stack goes as its change: `changed` holds
// the words from SP upward, top first, up to the last one that the reply
// has not yet shown at its address, so a push sends one word and a pop
// none. The steps end where the reply would pass limits.max_run_reply
// bytes, and trace_cut then says so, as it does when the run goes on past
// them.
//
// `code` has one field a listing line, separated by blanks: the bytes the
// line's instruction made, in hexadecimal, empty for a line that made
// none; each line's bytes follow the line's before, from code_start.
nlohmann::json run_reply(const nlohmann::json& request, const Limits& limits, RequestBudget& budget);
