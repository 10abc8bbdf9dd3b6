#pragma once

#include <optional>
#include <string_view>

#include "refusal.h"

// Why a request's head (its request line, its header fields and the empty
// line after them) could be read more than one way: a length that is not
// digits alone, two lengths, a length beside a Transfer-Encoding; a field
// name that is not a token or has blanks before its colon, a line folded
// onto the next, a control character in a value; a repeated Transfer-Encoding
// or Host, or an HTTP/1.1 request without a Host. Each is refused with 400
// and the connection closed, as RFC 9112 and RFC 9110 require, rather than
// guessed at: another reader of the same bytes might guess otherwise.
// `head` holds the lines with their CR LF, the empty line included; the
// reader has already refused an LF without its CR.
std::optional<Refusal> framing_fault(std::string_view head);

// Whether the head has a Transfer-Encoding field: its body then comes in
// chunks (any other coding is refused before the body is read).
bool has_transfer_encoding(std::string_view head);
