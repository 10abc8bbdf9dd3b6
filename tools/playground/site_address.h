#pragma once

#include <string>
#include <string_view>
#include <vector>

// The address the server listens on, and the names a browser may give it in
// a request's Host and Origin: the address itself, "localhost" for a
// loopback address, and for an address of every interface (0.0.0.0, ::)
// any address written as numbers. A name that some other server's DNS could
// point here is refused, so a page from elsewhere cannot reach the API.
class SiteAddress {
public:
    SiteAddress(const std::string& host, int port);

    std::string url() const;  // http://127.0.0.1:8080/, an IPv6 address in brackets
    bool is_loopback() const { return loopback_; }
    bool serves_host(std::string_view host) const;
    bool serves_origin(std::string_view origin) const;

private:
    std::string authority_;             // as a URL writes it
    int port_;
    bool loopback_ = false;
    bool every_interface_ = false;
    std::vector<std::string> hosts_;   // accepted Host values, in lower case
};
