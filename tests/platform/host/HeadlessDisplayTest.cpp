// The headless console copy: UTF-8 lines on a descriptor, control bytes never raw.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/host/HeadlessDisplay.h"

namespace {

std::string CopyOf(const std::string& written, bool refresh = true) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    {
        pc::host::BoundedOutput out(fds[1], 1000);
        pc::host::HeadlessDisplay d(&out);
        for (char c : written) d.Teletype(static_cast<uint8_t>(c));
        if (refresh) d.Refresh();
        EXPECT_FALSE(d.HasKeyboard());
    }
    close(fds[1]);
    std::string out;
    char b[256];
    ssize_t n;
    while ((n = read(fds[0], b, sizeof b)) > 0) out.append(b, static_cast<size_t>(n));
    close(fds[0]);
    return out;
}

TEST(HeadlessDisplay, CopiesTheConsoleAsUtf8Lines) {
    struct Case {
        std::string written, copied;
    } cases[] = {
        {"\a\a\xFE Config file not found\r\n", "\u25A0 Config file not found\n"},
        {"one\r\ntwo\r\n", "one\ntwo\n"},
        {"lf only\n", "lf only\n"},
        {"cr only\rnext", "cr only\nnext"},
        {"back\bspace", "backspace"},
        {"\x1b[2J\x1b]0;title\a", "\u2190[2J\u2190]0;title"},
        {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},
    };
    for (const Case& c : cases) EXPECT_EQ(CopyOf(c.written), c.copied) << c.written;
}

TEST(HeadlessDisplay, WholeLinesGoOutWithoutARefresh) {
    EXPECT_EQ(CopyOf("line\r\nhalf", false), "line\n");
}

TEST(HeadlessDisplay, NoCopyWithoutADescriptor) {
    pc::host::HeadlessDisplay d(nullptr);
    d.Teletype('x');
    d.Refresh();  // nothing to write to, nothing fails
    SUCCEED();
}

}  // namespace
