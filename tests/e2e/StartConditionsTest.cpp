// The real beckon started where it cannot have everything it wants: in the background of
// its terminal, on a terminal that cannot place its cursor, short of descriptors or of
// address space. Each start either runs or ends at once with a message that says why,
// through the exit path, and never leaves a terminal raw or a door stopped.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/FaultDoor.h"

namespace {

using faults::FaultDoor;
using faults::kWaitMs;

// The number after `label` on the sysop's screen, or -1.
long NumberAfter(const testsupport::VirtualTerminal& screen, const std::string& label) {
    std::string text = screen.Text();
    size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

// Started with & from a shell with job control: the terminal's foreground is the shell's,
// so the door leaves that terminal alone (no screen, its mode untouched) and is not
// stopped by it; the caller is served, and a signal still ends the door.
TEST(StartConditions, DoorInTheBackgroundOfItsTerminalLeavesItAloneAndIsNotStopped) {
    for (bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "ended by SIGTERM" : "ended by the caller's key");
        FaultDoor::Options options;
        options.wrapper = {"/bin/sh", "-c",
                           "set -m; \"$0\" \"$@\" & echo \"door pid $!\"; wait $!; "
                           "echo \"door exit $?\""};
        FaultDoor door(options);
        ASSERT_TRUE(door.WaitForCaller("< ENTER >")) << door.Describe();
        EXPECT_TRUE(door.WaitForSysopText("in the background of its terminal")) << door.Describe();
        if (bySignal) {
            long pid = NumberAfter(door.Sysop().Screen(), "door pid ");
            ASSERT_GT(pid, 0) << door.Describe();
            ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGTERM), 0);
        } else {
            ASSERT_TRUE(door.CallerSends("\r"));
        }
        ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
        EXPECT_TRUE(door.Sysop().Screen().Contains("door exit 0")) << door.Describe();
        EXPECT_TRUE(door.EndedWithLineAndTerminalBack(0));
        EXPECT_TRUE(door.Received().ends_with(faults::kColourReset)) << door.Describe();
        // Nothing drawn: the console copy is plain text.
        EXPECT_EQ(door.Sysop().Terminal().Output().find('\x1B'), std::string::npos)
            << door.Describe();
    }
}

// A terminal type that cannot place the cursor (dumb) gets no screen drawn on it: the
// door says so and runs headless, its console copied to the terminal as plain lines.
TEST(StartConditions, TerminalThatCannotPlaceTheCursorGetsAWarningAndNoScreen) {
    FaultDoor::Options options;
    options.env["TERM"] = "dumb";
    FaultDoor door(options);
    ASSERT_TRUE(door.WaitForCaller("< ENTER >")) << door.Describe();
    EXPECT_TRUE(door.WaitForSysopText("terminal type 'dumb' cannot place the cursor"))
        << door.Describe();
    EXPECT_TRUE(door.WaitForSysopText("running without a sysop screen")) << door.Describe();
    EXPECT_TRUE(door.WaitForSysopText("Your Sysop Is Available")) << door.Describe();
    ASSERT_TRUE(door.CallerSends("\r"));
    ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
    EXPECT_TRUE(door.EndedWithLineAndTerminalBack(0));
    EXPECT_EQ(door.Sysop().Terminal().Output().find('\x1B'), std::string::npos) << door.Describe();
}

}  // namespace
