// Each BBS type's sample node, run as its BBS would run it: the caller on the COM port
// the drop file names, the sysop watching. Both see the box with the drop file's caller,
// and one key from the caller ends the door.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/RemoteDoor.h"

namespace {

using e2e::DoorSetUp;
using e2e::LineKind;
using e2e::RemoteDoor;

constexpr int kTimeoutMs = 10000;

TEST(BbsTypes, EachSampleNodeShowsItsCallerOnBothSidesAndEndsOnACallerKey) {
    const struct {
        const char* example;
        int port;
        const char* greeting;
        const char* barName;  // the whole name, on the sysop's status bar only
        const char* status;
        const char* rate;
        LineKind line;
    } cases[] = {
        {"gap", 1, "Hi ALICE,", "ALICE WALKER", "Available", "(19200)", LineKind::kPty},
        {"pcb", 1, "Hi JOHN,", "JOHN SMITH", "Not Available", "(9600)", LineKind::kSocket},
        {"sf", 1, "Hi RON,", "RON PRICE", "Available", "(14400)", LineKind::kPty},
        {"rbbs", 1, "Hi JOHN,", "JOHN SMITH", "Not Available", "(2400)", LineKind::kSocket},
        {"wc", 2, "Hi MARY,", "MARY JONES", "Available", "(9600)", LineKind::kPty},
        {"tribbs", 1, "Hi KIM,", "KIM PARK", "Not Available", "(28800)", LineKind::kSocket},
        {"wwiv", 1, "Hi Dana,", "Dana Ward", "Available", "(38400)", LineKind::kPty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.example) + " on " + e2e::LineKindName(c.line));
        DoorSetUp setUp;
        setUp.example = c.example;
        setUp.port = c.port;
        setUp.line = c.line;
        RemoteDoor door(setUp);

        ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
        EXPECT_TRUE(door.WaitForSameRows(true, kTimeoutMs))
            << e2e::SessionRowsDiffer(door.SysopScreen(), door.Remote().Screen(), true) << "\n"
            << door.Describe();
        testsupport::VirtualTerminal& sysop = door.SysopScreen();
        testsupport::VirtualTerminal& caller = door.Remote().Screen();
        const std::string margin(18, ' ');
        EXPECT_EQ(caller.Row(4), margin + c.greeting);
        EXPECT_NE(caller.Row(7).find(std::string("Your Sysop Is ") + c.status + " "),
                  std::string::npos)
            << caller.Row(7);
        EXPECT_EQ(caller.Row(7).rfind("\u2502"), sysop.Row(7).rfind("\u2502"));
        // The status bar is the sysop's alone.
        EXPECT_TRUE(door.WaitFor(
            [&] {
                return sysop.Row(24).find(c.barName) == 1 &&
                       sysop.Row(25).find(c.rate) != std::string::npos;
            },
            kTimeoutMs))
            << door.Describe();
        EXPECT_EQ(caller.Row(24), "");
        EXPECT_EQ(caller.Row(25), "");
        EXPECT_EQ(door.Remote().Output().find(c.barName), std::string::npos);

        door.Remote().Send("x");
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
        EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
        door.Settle(50, kTimeoutMs);
        EXPECT_EQ(sysop.Row(24), "");
        EXPECT_EQ(sysop.Row(25), "");
        // The last the caller hears is the colour reset.
        const std::string& heard = door.Remote().Output();
        const std::string reset = "\x1b[0;37;40m";
        ASSERT_GE(heard.size(), reset.size());
        EXPECT_EQ(heard.substr(heard.size() - reset.size()), reset);
        EXPECT_TRUE(testsupport::SameTerminalMode(door.Sysop().ModeAtStart(),
                                                  door.Sysop().Terminal().Pty().Mode()));
        EXPECT_TRUE(door.Remote().ModeGivenBack());
    }
}

}  // namespace
