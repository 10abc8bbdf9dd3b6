#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

// A request the server will not carry out: the HTTP status and the message
// of its reply.
struct Refusal : std::runtime_error {
    int status;
    Refusal(int http_status, const std::string& message) : std::runtime_error(message), status(http_status) {}
};

// 503: the client has hung up, or the server is stopping.
inline Refusal abandoned_request()
{
    return Refusal{503, "the request was abandoned: its client has gone or the server is stopping"};
}

// 413, "source over 16384 bytes".
inline Refusal too_large(const std::string& what, std::size_t max_bytes)
{
    return Refusal{413, what + " over " + std::to_string(max_bytes) + " bytes"};
}

// 400 for a head that cannot be read: cut short, too long or too slow.
inline Refusal unreadable_head(std::size_t max_head, std::chrono::seconds request_time)
{
    return Refusal{400, "the request's head is malformed, over " + std::to_string(max_head) +
                            " bytes, or not received within " + std::to_string(request_time.count()) + " s"};
}
