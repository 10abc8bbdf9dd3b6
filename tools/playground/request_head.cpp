/*
 * Walks a request's head line by line and stops at the first fault. framing_fault checks the
 * request line, hands each field line to one FieldCheck, which counts the fields that may not
 * repeat, and asks it last about faults that only the whole head shows. has_transfer_encoding
 * makes the same walk for a single name and checks nothing, so it belongs after framing_fault has
 * passed the head.
 */
#include "request_head.h"

#include <algorithm>
#include <string>

namespace {

bool is_token(std::string_view name)
{
    constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               punctuation.find(c) != std::string_view::npos;
    });
}

// Visible characters, blanks and tabs, and bytes past ASCII; no other control.
bool is_field_text(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes past ASCII are negative and would count as below 0x20
        // without the cast.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7f;
    });
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view value)
{
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
    return value;
}

bool is_named(std::string_view name, std::string_view wanted)
{
    // Setting bit 0x20 folds letter case: 'H' is 0x48 and becomes 0x68, 'h'. The four-iterator
    // form of equal also compares lengths, so a mere prefix does not match.
    return std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(),
                      [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

Refusal bad_request(const std::string& message)
{
    return Refusal{400, message};
}

// The faults of one field line, and the fields that may come only once.
class FieldCheck {
public:
    std::optional<Refusal> fault_of(std::string_view line)
    {
        // front() needs a line that is not empty; framing_fault's loop ends at the empty line
        // before calling here.
        if (is_blank(line.front())) return bad_request("a header field is folded onto a continuation line");
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return bad_request("a header line has no colon");
        const std::string_view name = line.substr(0, colon);
        if (is_blank(name.back())) return bad_request("a header field name has blanks before its colon");
        if (!is_token(name)) return bad_request("a header field name is not a token");
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (!is_field_text(value)) return bad_request("header field " + std::string{name} + " has a control character");
        if (is_named(name, "Content-Length")) {
            // Two equal lengths are refused as well; the values are not compared.
            if (++lengths_ > 1) return bad_request("more than one Content-Length field");
            // Refuses an empty value, a sign as in "+5" and a list as in "5, 5". The number's size
            // is not checked here.
            if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return bad_request("Content-Length must be decimal digits alone");
        }
        if (is_named(name, "Transfer-Encoding") && ++encodings_ > 1)
            return bad_request("more than one Transfer-Encoding field");
        if (is_named(name, "Host") && ++hosts_ > 1) return bad_request("more than one Host field");
        return std::nullopt;
    }

    std::optional<Refusal> fault_of_whole(std::string_view request_line) const
    {
        if (lengths_ > 0 && encodings_ > 0)
            return bad_request("a request may not have both Content-Length and Transfer-Encoding");
        // An HTTP/1.0 request may leave Host out.
        if (hosts_ == 0 && request_line.ends_with(" HTTP/1.1")) return bad_request("an HTTP/1.1 request must have a Host field");
        return std::nullopt;
    }

private:
    int lengths_ = 0, encodings_ = 0, hosts_ = 0;
};

}  // namespace

std::optional<Refusal> framing_fault(std::string_view head)
{
    std::size_t end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, end);
    if (!is_field_text(request_line)) return bad_request("the request line has a control character");
    FieldCheck fields;
    // A CR LF found right at start is the empty line that ends the head. With "GET / HTTP/1.1",
    // "Host: a" and the empty line, start is 16, end 23, then start 25 and end 25, which stops the
    // loop. Without that empty line the walk has no proper end.
    for (std::size_t start = end + 2; (end = head.find("\r\n", start)) != start; start = end + 2)
        if (auto fault = fields.fault_of(head.substr(start, end - start))) return fault;
    return fields.fault_of_whole(request_line);
}

bool has_transfer_encoding(std::string_view head)
{
    for (std::size_t start = head.find("\r\n") + 2, end; (end = head.find("\r\n", start)) != start; start = end + 2) {
        const std::string_view line = head.substr(start, end - start);
        // The name is compared untrimmed; framing_fault has refused blanks before the colon.
        if (is_named(line.substr(0, line.find(':')), "Transfer-Encoding")) return true;
    }
    return false;
}
