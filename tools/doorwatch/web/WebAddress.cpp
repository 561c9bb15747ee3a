// [HOST:]PORT, read.
#include "tools/doorwatch/web/WebAddress.h"

#include <cctype>

namespace doorwatch::web {

namespace {

// Reads a listening address and lists the origins its pages can have. ParseWebAddress splits off
// the host, if there is one, and leaves the digits to ReadPort; OwnOrigins goes the other way and
// builds origins from a host and port. Both parsers write their result only on success.
bool ReadPort(const std::string& text, int* port) {
    // Five digits at most keep value within 99999, so it cannot overflow; 70000 gets past this and
    // is refused by the range test.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return false;
    *port = value;
    return true;
}

bool Loopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.compare(0, 4, "127.") == 0;
}

}  // namespace

bool ParseWebAddress(const std::string& text, WebAddress* address, std::string* error) {
    WebAddress result;
    std::string portText = text;
    if (!text.empty() && text[0] == '[') {
        // For "[::1]:8080" close is 4: the host is the 3 characters from 1, the port starts at 6.
        // A close of 1 means empty brackets.
        size_t close = text.find(']');
        if (close == std::string::npos || close == 1 || close + 1 >= text.size() ||
            text[close + 1] != ':') {
            *error = "'" + text + "': an IPv6 address goes in brackets before the port: [::1]:8080";
            return false;
        }
        result.host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else if (size_t colon = text.rfind(':'); colon != std::string::npos) {
        // The first colon is not the last, so this is a bare IPv6 address whose port cannot be
        // told apart.
        if (text.find(':') != colon) {
            *error = "'" + text + "': an IPv6 address goes in brackets before the port: [::1]:8080";
            return false;
        }
        result.host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (result.host.empty()) {
            *error = "'" + text + "': no host before the colon";
            return false;
        }
    }
    if (!ReadPort(portText, &result.port)) {
        *error = "'" + text + "': the port is a number from 0 to 65535";
        return false;
    }
    *address = result;
    return true;
}

std::string UrlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// A loopback host can be opened under several names, and the browser sends the one used. For "::1"
// the first origin already has the brackets, so the loop adds only the other two.
std::vector<std::string> OwnOrigins(const std::string& host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    std::vector<std::string> origins = {"http://" + UrlHost(host) + suffix};
    if (Loopback(host)) {
        for (const char* name : {"localhost", "127.0.0.1", "[::1]"}) {
            std::string origin = std::string("http://") + name + suffix;
            if (origin != origins[0]) origins.push_back(origin);
        }
    }
    return origins;
}

}  // namespace doorwatch::web
