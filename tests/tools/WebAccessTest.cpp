// The web view's gates: the token on every request, the origins a WebSocket may come from,
// and the address it listens on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/doorwatch/web/WebAccess.h"
#include "tools/doorwatch/web/WebAddress.h"

namespace {

using namespace doorwatch::web;

// Every byte gives two hex digits. The set drops duplicates, so eight entries at the end mean
// eight different tokens.
TEST(WebAccess, TokensAreLongRandomAndHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        std::string token = NewToken();
        EXPECT_EQ(token.size(), kTokenBytes * 2);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 8u);
    // Checked when compiling: fewer than 16 bytes would not reach 128 bits.
    static_assert(kTokenBytes * 8 >= 128);
}

// The parameter may stand anywhere in the query, and a fragment after it is cut off. The refused
// rows try a token one digit short, one digit long and with its last digit changed, then a
// parameter name in other case or with a letter before it.
TEST(WebAccess, ARequestNeedsTheWholeTokenInItsQuery) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    const struct {
        std::string target;
        bool allowed;
    } cases[] = {
        {"/?token=" + token, true},
        {"/node?name=4&token=" + token, true},
        {"/node?token=" + token + "&name=4", true},
        {"/?token=" + token + "#top", true},
        {"/", false},
        {"/?token=", false},
        {"/?token=" + token.substr(1), false},
        {"/?token=" + token + "0", false},
        {"/?token=" + token.substr(0, 31) + "0", false},
        {"/?TOKEN=" + token, false},
        {"/?xtoken=" + token, false},
        {"/token=" + token, false},                   // a path, not a query
        {"/?name=" + token + "&token=wrong", false},  // the token's own parameter counts
    };
    for (const auto& c : cases) EXPECT_EQ(TargetHasToken(c.target, token), c.allowed) << c.target;
    // An empty value equals an empty token, so a plain comparison would let this through.
    EXPECT_FALSE(TargetHasToken("/?token=", ""));  // no token, nothing allowed
    EXPECT_EQ(QueryValue("/node?name=1.234&token=x", "name"), "1.234");
    EXPECT_EQ(TargetPath("/node?name=1"), "/node");
}

// Scheme, host and port must all match. Host case does not count, a closing slash in the allowed
// list is ignored, and https without a port equals port 443. The rows with bbs.example.org inside
// a longer origin would pass a prefix or substring comparison.
TEST(WebAccess, AWebSocketComesOnlyFromAnAllowedOrigin) {
    const std::vector<std::string> allowed = {"http://127.0.0.1:8080", "http://localhost:8080",
                                              "https://bbs.example.org/"};
    const struct {
        const char* origin;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:8080", true},
        {"http://LOCALHOST:8080", true},
        {"https://bbs.example.org", true},
        {"https://bbs.example.org:443", true},
        {"", false},
        {"null", false},  // a sandboxed frame or a file
        {"http://127.0.0.1:8081", false},
        {"http://127.0.0.1", false},
        {"https://127.0.0.1:8080", false},
        {"http://bbs.example.org", false},
        {"https://bbs.example.org.evil.example", false},
        {"https://evil.example/https://bbs.example.org", false},
        {"https://user@bbs.example.org", false},
        {"file://", false},
    };
    for (const auto& c : cases) EXPECT_EQ(OriginAllowed(c.origin, allowed), c.allowed) << c.origin;
}

TEST(WebAddress, ReadsHostAndPortAndDefaultsToLoopback) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"8080", true, "127.0.0.1", 8080},
        {"0", true, "127.0.0.1", 0},
        {"127.0.0.1:80", true, "127.0.0.1", 80},
        {"0.0.0.0:8080", true, "0.0.0.0", 8080},
        {"localhost:8080", true, "localhost", 8080},
        {"[::1]:8080", true, "::1", 8080},
        {"", false, "", 0},
        {"65536", false, "", 0},
        {"80a", false, "", 0},
        {"-1", false, "", 0},
        {":8080", false, "", 0},
        {"host:", false, "", 0},
        {"::1:8080", false, "", 0},
        {"[::1]8080", false, "", 0},
        {"[]:8080", false, "", 0},
    };
    for (const auto& c : cases) {
        WebAddress address;
        std::string error;
        // ASSERT rather than EXPECT, because the checks below read an address that is filled in
        // only on success.
        ASSERT_EQ(ParseWebAddress(c.text, &address, &error), c.ok) << c.text << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error, "") << c.text;
            continue;
        }
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
    // A loopback address yields all three spellings, since a browser sends the one its user typed.
    // Any other address, as in the next check, yields just itself.
    EXPECT_EQ(OwnOrigins("127.0.0.1", 8080),
              (std::vector<std::string>{"http://127.0.0.1:8080", "http://localhost:8080",
                                        "http://[::1]:8080"}));
    EXPECT_EQ(OwnOrigins("192.0.2.1", 80), (std::vector<std::string>{"http://192.0.2.1:80"}));
}

}  // namespace
