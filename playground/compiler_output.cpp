#include "compiler_output.h"

#include <cstdio>

namespace {

constexpr std::string_view error_start = "\r\n\aError: ";
constexpr std::size_t stop_length = std::string_view{"Runtime error 202 at 0000:0000.\r\n"}.size();

// A stop message stands alone on the last line, and its number is the status.
std::optional<int> stop_number(std::string_view bytes, int status)
{
    if (status <= 0 || bytes.size() < stop_length) return std::nullopt;
    const std::string_view last = bytes.substr(bytes.size() - stop_length);
    char expected[32];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at ", status);
    if (!last.starts_with(expected) || !last.ends_with(".\r\n")) return std::nullopt;
    return status;
}

}  // namespace

CompilerOutput read_compiler_output(std::string bytes, int status)
{
    CompilerOutput output{std::move(bytes), status, {}, {}, {}};
    std::string_view rest = output.bytes;
    output.stop = stop_number(rest, status);
    if (output.stop) rest.remove_suffix(stop_length);
    // Listing lines never hold a BEL, so the first report start is the report.
    if (const std::size_t at = rest.find(error_start); at != std::string_view::npos) {
        std::string_view message = rest.substr(at + error_start.size());
        if (message.ends_with(".\r\n")) message.remove_suffix(3);
        output.error = std::string{message};
        rest = rest.substr(0, at);
    }
    for (std::size_t end; (end = rest.find("\r\n")) != std::string_view::npos; rest.remove_prefix(end + 2))
        output.lines.emplace_back(rest.substr(0, end));
    return output;
}
