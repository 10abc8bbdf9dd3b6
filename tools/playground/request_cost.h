#pragma once

#include <chrono>
#include <cstddef>

#include <nlohmann/json.hpp>

#include "server_limits.h"

// What a request's child runs are expected to take, from what it asks for:
// a compile by its bytes; a run by its bytes, which nasm reads, and the
// steps it may take. Rough figures of one machine: only their order counts,
// in which the child slots serve the waiting requests.
enum class RequestKind { compile, run };
std::chrono::microseconds expected_cost(RequestKind kind, const nlohmann::json& request, std::size_t bytes,
                                        const Limits& limits);
