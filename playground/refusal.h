#pragma once

#include <stdexcept>
#include <string>

// A request the server will not carry out: the HTTP status and the message
// of its reply.
struct Refusal : std::runtime_error {
    int status;
    Refusal(int http_status, const std::string& message) : std::runtime_error(message), status(http_status) {}
};
