// The report of two byte streams that differ.
#include "tests/support/ByteStreams.h"

#include <algorithm>
#include <cstdio>

namespace testsupport {

namespace {

// Bytes shown on each side of the first difference.
constexpr size_t kContext = 24;

std::string Escaped(uint8_t byte) {
    switch (byte) {
        case '\r': return "\\r";
        case '\n': return "\\n";
        case '\t': return "\\t";
        case '\\': return "\\\\";
        default: break;
    }
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    return hex;
}

}  // namespace

std::string ShowBytes(const std::string& s, size_t from, size_t to, size_t mark) {
    to = std::min(to, s.size());
    std::string shown = from > 0 ? "..." : "";
    for (size_t i = from; i < to; ++i) {
        std::string byte = Escaped(static_cast<uint8_t>(s[i]));
        shown += i == mark ? "[" + byte + "]" : byte;
    }
    if (mark >= s.size()) shown += "[end]";
    if (to < s.size()) shown += "...";
    return shown;
}

testing::AssertionResult SameBytes(const char* actualExpression, const char* expectedExpression,
                                   const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    size_t from = at > kContext ? at - kContext : 0;
    size_t to = at + kContext + 1;
    return testing::AssertionFailure()
           << actualExpression << " and " << expectedExpression << " first differ at byte " << at
           << " (" << actual.size() << " bytes against " << expected.size() << "):\n"
           << "    actual: " << ShowBytes(actual, from, to, at) << "\n"
           << "  expected: " << ShowBytes(expected, from, to, at);
}

}  // namespace testsupport
