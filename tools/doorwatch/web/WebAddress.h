// The address `doorwatch --web [HOST:]PORT` listens on: 127.0.0.1 unless a host is
// named, an IPv6 address in brackets ([::1]:8080), port 0 for one the system picks.
#pragma once

#include <string>
#include <vector>

namespace doorwatch::web {

struct WebAddress {
    std::string host = "127.0.0.1";
    int port = 0;
};

// False, with *error, for anything else.
bool ParseWebAddress(const std::string& text, WebAddress* address, std::string* error);

// The origins a page served at host:port comes from: http://HOST:PORT, and for a loopback
// address also the names a browser on this machine uses for it (localhost, 127.0.0.1,
// [::1]).
std::vector<std::string> OwnOrigins(const std::string& host, int port);

// How a URL names the host (an IPv6 address in brackets).
std::string UrlHost(const std::string& host);

}  // namespace doorwatch::web
