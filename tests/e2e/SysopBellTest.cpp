// The caller's BEL in split chat rings the sysop's terminal, as it rang the PC's speaker:
// one bell for each, and nothing else of it reaches the terminal.
#include <string>

#include "tests/e2e/FaultDoor.h"

namespace {

using faults::FaultDoor;

TEST(SysopBell, TheCallersBellInChatRingsTheSysopsTerminal) {
    FaultDoor door(FaultDoor::Options{});
    ASSERT_TRUE(door.WaitForCaller("< ENTER >")) << door.Describe();
    ASSERT_TRUE(door.WaitForSysopText("< ENTER >")) << door.Describe();
    door.Sysop().Send(faults::kF10);
    ASSERT_TRUE(door.WaitForSysopText(" Chat Mode ")) << door.Describe();
    ASSERT_TRUE(door.WaitForCaller(" Chat Mode ")) << door.Describe();

    door.Sysop().Terminal().ClearOutput();
    ASSERT_TRUE(door.CallerSends("ring\a\atwice"));
    ASSERT_TRUE(door.WaitForSysopText("twice")) << door.Describe();
    size_t bells = 0;
    for (char c : door.Sysop().Terminal().Output()) bells += c == '\a' ? 1 : 0;
    EXPECT_EQ(bells, 2u) << door.Describe();

    door.Sysop().Send("\x1B");
    ASSERT_TRUE(door.WaitForSysopText("< ENTER >")) << door.Describe();
    door.Sysop().Send(faults::kF9);
    ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
    EXPECT_TRUE(door.EndedCleanly(0));
}

}  // namespace
