/*
 * Recognises a runtime stop message in the last 33 bytes of an output, and cuts that many bytes
 * off the end. The cut does not look at what it removes, so ends_with_runtime_stop has to be asked
 * first.
 */
#include "listing_bytes.h"

#include <cctype>
#include <cstdio>

namespace {
constexpr std::size_t stop_message_length = std::string_view{"Runtime error 202 at 0000:0000.\r\n"}.size();
}

bool ends_with_runtime_stop(std::string_view output, int number)
{
    if (output.size() < stop_message_length) return false;
    const std::string_view message = output.substr(output.size() - stop_message_length);
    char head[32];
    std::snprintf(head, sizeof head, "Runtime error %03d at ", number);
    if (!message.starts_with(head) || !message.ends_with(".\r\n") || message[25] != ':') return false;
    // The four digits on each side of the colon at 25.
    for (const std::size_t at : {21u, 22u, 23u, 24u, 26u, 27u, 28u, 29u}) {
        const char c = message[at];
        if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) return false;
    }
    return true;
}

std::string without_runtime_stop(std::string_view output)
{
    // An output shorter than the message becomes empty.
    return std::string{output.substr(0, output.size() - std::min(output.size(), stop_message_length))};
}
