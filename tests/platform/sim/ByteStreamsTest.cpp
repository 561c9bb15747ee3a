// The byte-stream comparison the scenario tests use for what the caller received.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ByteStreams.h"

namespace {

std::string Message(const std::string& actual, const std::string& expected) {
    return testsupport::SameBytes("actual", "expected", actual, expected).message();
}

TEST(ByteStreams, EqualStreamsPass) {
    EXPECT_TRUE(testsupport::SameBytes("a", "b", "", ""));
    EXPECT_TRUE(testsupport::SameBytes("a", "b", std::string(6000, 'x'), std::string(6000, 'x')));
}

TEST(ByteStreams, AMismatchShowsWhereAndLittleElse) {
    std::string screen(6000, '.');
    std::string changed = screen;
    changed[5000] = '\x1B';
    struct Case {
        const char* name;
        std::string actual;
        std::string expected;
        const char* where;
        const char* actualShown;
        const char* expectedShown;
    };
    const Case cases[] = {
        {"a byte changed", changed, screen, "at byte 5000 (6000 bytes against 6000)", "[\\x1B]",
         "[.]"},
        {"cut short", "AB\r\n", "AB\r\nC", "at byte 4 (4 bytes against 5)", "AB\\r\\n[end]",
         "AB\\r\\n[C]"},
        {"the first byte", "\x7F", "z", "at byte 0", "[\\x7F]", "[z]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string m = Message(c.actual, c.expected);
        EXPECT_NE(m.find(c.where), std::string::npos) << m;
        size_t actualLine = m.find("actual: ");
        size_t expectedLine = m.find("expected: ", actualLine);
        ASSERT_NE(expectedLine, std::string::npos) << m;
        EXPECT_NE(m.substr(actualLine, expectedLine - actualLine).find(c.actualShown),
                  std::string::npos)
            << m;
        EXPECT_NE(m.substr(expectedLine).find(c.expectedShown), std::string::npos) << m;
        EXPECT_LT(m.size(), 400u) << "a few bytes either side, not the streams";
    }
}

TEST(ByteStreams, ContextIsCutOnBothSides) {
    std::string a(100, 'a');
    std::string b = a;
    b[50] = 'b';
    EXPECT_EQ(testsupport::ShowBytes(b, 40, 61, 50), "...aaaaaaaaaa[b]aaaaaaaaaa...");
}

}  // namespace
