#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "listing_machine.h"

// The reply to a run request, {listing, inputs, max_steps, first_step} ->
// {outcome, message, values, variables, addresses, registers, first_step,
// steps, start, trace, trace_limit, trace_cut, max_steps, notes, and with
// first_step 0 code and code_start}, built the same for the server, which
// runs the listing on nasm and unicorn, and for the page, which runs it on
// its own machine. The fields are told in tools/playground/run_api.h.
// Nothing here throws, as the page's build has no exceptions.

struct RunReplyLimits {
    std::size_t max_listing = 512 << 10;   // a listing's bytes
    std::size_t max_inputs = 64;
    std::uint64_t max_steps = 1'000'000;   // instructions a run executes at most
    std::size_t max_trace_steps = 10'000;
    std::size_t max_run_reply = 1'000'000;   // the reply's bytes, where the trace is cut
};

// The bound on a request's body, the server's and the page's.
inline constexpr std::size_t request_body_limit = 1 << 20;

// A request refused: the HTTP status and the message of its reply.
struct RequestRefusal {
    int status;
    std::string message;
};

// The request's text field, or its refusal when it is missing or too long.
std::variant<std::string, RequestRefusal> text_field(const nlohmann::json& request, const std::string& field,
                                                     std::size_t max_bytes);

// The run the request asks for, checked against the limits.
std::variant<ListingRun, RequestRefusal> checked_run(const nlohmann::json& request, const RunReplyLimits& limits);

// The reply to the run's result.
nlohmann::json run_reply_json(const RunResult& result, const ListingRun& run, const RunReplyLimits& limits);

// The whole of it on one machine: a request's body as it arrived, and its
// reply as the server sends it, with the HTTP status.
struct BodyReply {
    int status;
    std::string body;
};
BodyReply run_reply_to_body(ListingMachine& machine, std::string_view body, const RunReplyLimits& limits);

// A reply as the server writes it: compact, and a byte that is not UTF-8
// replaced.
std::string reply_text(const nlohmann::json& reply);
