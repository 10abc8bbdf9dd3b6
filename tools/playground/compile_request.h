#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "compile_trace.h"
#include "compiler_output.h"
#include "refusal.h"
#include "server_limits.h"

// A compile reply's parts that run nothing and throw nothing, shared by the
// server (compile_api) and the page's WebAssembly compile_reply: the
// request read and checked, and the reply made from the trace variant's run.

// The request's text field, or the Refusal when it is missing or too long.
std::variant<std::string, Refusal> text_field(const nlohmann::json& request, const std::string& field,
                                              std::size_t max_bytes);

struct CompileRequest {
    std::string compiler;  // one of the names offered
    std::string source;
    bool steps = false;    // the trace is wanted for the compile stepper
};

// {compiler, source, steps} checked against the names of the compilers and
// the limits, in the order the server has always checked them.
std::variant<CompileRequest, Refusal> read_compile_request(const nlohmann::json& request,
                                                           const std::vector<std::string>& compilers,
                                                           const Limits& limits);

// What a run of the trace variant leaves that no reply can be made from: its
// listing cut at the limit, an end by a signal (status below 0), or no whole
// trace.
std::optional<Refusal> traced_run_refusal(bool listing_cut, int status, bool trace_complete, const Limits& limits);

// The reply (see compile_api.h) from the run's listing and trace.
nlohmann::json compile_reply_from_run(const CompileRequest& request, const CompilerOutput& whole,
                                      const CompileTrace& trace);
