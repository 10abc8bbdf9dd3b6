#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

// A request the server will not carry out: the HTTP status and the message
// of its reply.
struct Refusal : std::runtime_error {
    int status;
    Refusal(int http_status, const std::string& message) : std::runtime_error(message), status(http_status) {}
};

// The request's text field, refused when it is missing or too long.
inline std::string checked_text(const nlohmann::json& request, const std::string& field, std::size_t max_bytes)
{
    const auto value = request.find(field);
    if (value == request.end() || !value->is_string()) throw Refusal{400, field + " must be a string"};
    std::string text = value->get<std::string>();
    if (text.size() > max_bytes) throw Refusal{413, field + " over " + std::to_string(max_bytes) + " bytes"};
    return text;
}
