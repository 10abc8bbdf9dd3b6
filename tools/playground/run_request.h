#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "listing_machine.h"
#include "refusal.h"
#include "server_limits.h"

// The reply to a run request, {listing, inputs, max_steps, first_step} ->
// {outcome, message, values, variables, addresses, registers, first_step,
// steps, start, trace, trace_limit, trace_cut, max_steps, notes, and with
// first_step 0 code and code_start}, built the same for the server, which
// runs the listing on nasm and unicorn, and for the page, which runs it on
// its own machine. The fields are told in tools/playground/run_api.h.
// Nothing here throws, as the page's build has no exceptions: a refusal is
// returned.

// The run the request asks for, checked against the limits.
std::variant<ListingRun, Refusal> checked_run(const nlohmann::json& request, const Limits& limits);

// The reply to the run's result.
nlohmann::json run_reply_json(const RunResult& result, const ListingRun& run, const Limits& limits);

// The whole of it on one machine, for the page: a request's body as it
// arrived, and its reply as the server sends it, with the HTTP status.
struct BodyReply {
    int status;
    std::string body;
};
BodyReply run_reply_to_body(ListingMachine& machine, std::string_view body, const Limits& limits);

// A reply as the server writes it: compact, and a byte that is not UTF-8
// replaced.
std::string reply_text(const nlohmann::json& reply);
