/*
 * Decides whether a request's Host or Origin names this server. The constructor classifies the
 * listening address once and stores the accepted spellings in lower case. serves_origin strips the
 * scheme and hands the rest to serves_host, which looks for an exact match. Only an address of
 * every interface goes further, through split_authority and the numeric parsers.
 */
#include "site_address.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

namespace {

std::string lower_case(std::string_view text)
{
    std::string lower{text};
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return lower;
}

bool is_ipv4(const std::string& text, in_addr* address)
{
    return inet_pton(AF_INET, text.c_str(), address) == 1;
}

bool is_ipv6(const std::string& text, in6_addr* address)
{
    return inet_pton(AF_INET6, text.c_str(), address) == 1;
}

// The host part of a Host value ("[::1]:8080" -> "::1") and its port, 80
// when it gives none.
bool split_authority(std::string_view authority, std::string& host, int& port)
{
    std::string_view port_text;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return false;
        if (!rest.empty()) port_text = rest.substr(1);
    } else {
        const std::size_t colon = authority.rfind(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
    }
    // Empty port text means 80 when there was no colon, but "localhost:" is refused, as the second
    // find sees its colon. A bracketed address has colons of its own, so it is exempt.
    if (port_text.empty()) {
        port = 80;
        return authority.find(':') == std::string_view::npos || authority.starts_with('[');
    }
    // Five digits at most keep std::stoi within int, so it cannot throw; 99999 passes here and is
    // left to the caller's comparison with port_.
    if (port_text.size() > 5 || !std::all_of(port_text.begin(), port_text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    port = std::stoi(std::string{port_text});
    return true;
}

}  // namespace

SiteAddress::SiteAddress(const std::string& host, int port) : port_(port)
{
    in_addr v4{};
    in6_addr v6{};
    const bool numeric_v6 = is_ipv6(host, &v6);
    authority_ = (numeric_v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    if (is_ipv4(host, &v4)) {
        loopback_ = (ntohl(v4.s_addr) >> 24) == 127;
        every_interface_ = v4.s_addr == htonl(INADDR_ANY);
    } else if (numeric_v6) {
        loopback_ = IN6_IS_ADDR_LOOPBACK(&v6);
        every_interface_ = IN6_IS_ADDR_UNSPECIFIED(&v6);
    } else {
        loopback_ = lower_case(host) == "localhost";
    }
    hosts_.push_back(lower_case(authority_));
    if (loopback_ || every_interface_) hosts_.push_back("localhost:" + std::to_string(port));
    // Browsers leave the default port out of Host and Origin, so port 80 needs the forms without
    // it too.
    if (port == 80) {
        hosts_.push_back(lower_case(numeric_v6 ? "[" + host + "]" : host));
        if (loopback_ || every_interface_) hosts_.push_back("localhost");
    }
}

std::string SiteAddress::url() const
{
    return "http://" + authority_ + "/";
}

bool SiteAddress::serves_host(std::string_view host) const
{
    const std::string given = lower_case(host);
    if (std::find(hosts_.begin(), hosts_.end(), given) != hosts_.end()) return true;
    if (!every_interface_) return false;
    std::string name;
    int port = 0;
    in_addr v4{};
    in6_addr v6{};
    return split_authority(given, name, port) && port == port_ && (is_ipv4(name, &v4) || is_ipv6(name, &v6));
}

bool SiteAddress::serves_origin(std::string_view origin) const
{
    constexpr std::string_view scheme = "http://";
    return origin.starts_with(scheme) && serves_host(origin.substr(scheme.size()));
}
