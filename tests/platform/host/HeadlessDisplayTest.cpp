// The headless console copy: UTF-8 lines on a descriptor, control bytes never raw.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/host/console/HeadlessDisplay.h"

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

// What a halt leaves goes out when the program ends or waits, not line by line.
TEST(HeadlessDisplay, CopyWaitsForARefresh) {
    EXPECT_EQ(CopyOf("line\r\nhalf", false), "");
    EXPECT_EQ(CopyOf("line\r\nhalf", true), "line\nhalf");
}

// Once the caller's line is open, standard error may be the caller's too: nothing of the
// console goes there, not even what was written before and not yet out.
TEST(HeadlessDisplay, NothingOnceTheCallersLineIsOpen) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    bool open = false;
    {
        pc::host::BoundedOutput out(fds[1], 1000);
        pc::host::HeadlessDisplay d(&out);
        d.SilenceWhen([&open] { return open; });
        for (char c : std::string("\xFE Serial port locked at: 38400\r\n")) d.Teletype(c);
        d.Log("beckon: searched /srv\n");
        open = true;
        for (char c : std::string("Jane Doe  Time Left : 55\r\n")) d.Teletype(c);
        d.Refresh();
        open = false;  // a line let go at the end does not bring the copy back
        for (char c : std::string("Loss of Carrier Detected!\r\n")) d.Teletype(c);
        d.Log("beckon: searched /srv\n");
        d.Refresh();
    }
    close(fds[1]);
    char b[64];
    EXPECT_EQ(read(fds[0], b, sizeof b), 0);
    close(fds[0]);
}

TEST(HeadlessDisplay, NoCopyWithoutADescriptor) {
    pc::host::HeadlessDisplay d(nullptr);
    d.Teletype('x');
    d.Refresh();  // nothing to write to, nothing fails
    SUCCEED();
}

}  // namespace
