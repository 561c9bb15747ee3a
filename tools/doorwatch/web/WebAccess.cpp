// The token and the origin, checked.
#include "tools/doorwatch/web/WebAccess.h"

#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstdint>

#include "platform/host/sys/Restarting.h"

namespace doorwatch::web {

// Makes the token, reads it back from a request target, and compares origins in one normal form.
// Tokens are random bytes written as hex, and TargetHasToken finds the one given through
// QueryValue. OriginAllowed puts both sides through NormalOrigin, where an empty result means no
// usable origin.
std::string NewToken() {
    uint8_t bytes[kTokenBytes];
    size_t got = 0;
    // getrandom may give fewer bytes than asked, so the rest is asked for until the buffer is
    // full.
    while (got < sizeof bytes) {
        ssize_t n =
            pc::host::Restarting([&] { return getrandom(bytes + got, sizeof bytes - got, 0); });
        if (n <= 0) return "";
        got += static_cast<size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (uint8_t b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

std::string_view TargetPath(std::string_view target) {
    return target.substr(0, target.find('?'));
}

// The first parameter of that name wins: "a=1&a=2" gives "1" for a. A name without '=' gives the
// same empty string as an absent one.
std::string QueryValue(std::string_view target, std::string_view name) {
    size_t question = target.find('?');
    if (question == std::string_view::npos) return "";
    std::string_view query = target.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            return std::string(equals == std::string_view::npos ? std::string_view()
                                                                : pair.substr(equals + 1));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return "";
}

bool TargetHasToken(std::string_view target, const std::string& token) {
    // An absent parameter also reads as "", so an empty token would otherwise match it.
    if (token.empty()) return false;
    std::string given = QueryValue(target, "token");
    if (given.size() != token.size()) return false;
    // Gathers the differing bits of all characters without leaving early; it stays 0 only when
    // every pair is equal.
    unsigned char diff = 0;
    for (size_t i = 0; i < token.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ token[i]);
    return diff == 0;
}

std::string NormalOrigin(std::string_view origin) {
    std::string text;
    for (char c : origin) text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!text.empty() && text.back() == '/') text.pop_back();
    std::string scheme, defaultPort;
    if (text.compare(0, 7, "http://") == 0) {
        scheme = "http://";
        defaultPort = ":80";
    } else if (text.compare(0, 8, "https://") == 0) {
        scheme = "https://";
        defaultPort = ":443";
    } else {
        return "";
    }
    std::string host = text.substr(scheme.size());
    if (host.empty() || host.find_first_of("/?#@ \t") != std::string::npos) return "";
    // Under http, LOCALHOST:80 becomes localhost; under https its :80 stays, as the default there
    // is 443.
    if (host.size() > defaultPort.size() &&
        host.compare(host.size() - defaultPort.size(), std::string::npos, defaultPort) == 0) {
        host.erase(host.size() - defaultPort.size());
    }
    return scheme + host;
}

bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed) {
    std::string given = NormalOrigin(origin);
    // A malformed entry in allowed also becomes "", so without this a missing origin would match
    // it.
    if (given.empty()) return false;
    for (const std::string& a : allowed) {
        if (NormalOrigin(a) == given) return true;
    }
    return false;
}

}  // namespace doorwatch::web
