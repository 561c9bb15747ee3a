// The real beckon and the signals that end a process: every one whose default is to end
// it ends the door through its exit handler, as SIGTERM does (the caller's colour reset,
// the line let go, the sysop's terminal in its mode, exit code 0); a crash signal still
// gives the terminal back and ends the door of that signal.
#include <signal.h>

#include <string>

#include "tests/e2e/FaultDoor.h"

namespace {

using faults::FaultDoor;

std::string SignalName(int sig) {
    if (sig == SIGRTMAX) return "SIGRTMAX";
    if (sig >= SIGRTMIN && sig < SIGRTMAX) return "SIGRTMIN_" + std::to_string(sig - SIGRTMIN);
    const char* abbrev = sigabbrev_np(sig);
    return abbrev != nullptr ? std::string("SIG") + abbrev : std::to_string(sig);
}

::testing::AssertionResult ReachKeyWait(FaultDoor& door) {
    if (!door.WaitForCaller("< ENTER >") || !door.WaitForSysopText("< ENTER >")) {
        return ::testing::AssertionFailure() << "no box\n" << door.Describe();
    }
    return ::testing::AssertionSuccess();
}

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, EndsThroughTheExitHandlerAsSigtermDoes) {
    FaultDoor door(FaultDoor::Options{});
    ASSERT_TRUE(ReachKeyWait(door));
    door.Process().Signal(GetParam());
    ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
    EXPECT_TRUE(door.EndedCleanly(0));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                           SIGXCPU, SIGXFSZ, SIGPWR, SIGSTKFLT, SIGIO, SIGRTMIN,
                                           SIGRTMIN + 5, SIGRTMAX),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return SignalName(info.param);
                         });

class CrashSignal : public ::testing::TestWithParam<int> {};

TEST_P(CrashSignal, GivesTheTerminalBackAndEndsOfTheSignal) {
    FaultDoor door(FaultDoor::Options{});
    ASSERT_TRUE(ReachKeyWait(door));
    door.Process().Signal(GetParam());
    ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
    EXPECT_EQ(door.Process().TermSignal(), GetParam()) << door.Describe();
    termios now = door.Sysop().Terminal().Pty().Mode();
    EXPECT_TRUE(testsupport::SameTerminalMode(door.Sysop().ModeAtStart(), now))
        << testsupport::DescribeTerminalMode(now);
    EXPECT_TRUE(door.Sysop().Screen().CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignal,
                         ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
                                           SIGSYS),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return SignalName(info.param);
                         });

}  // namespace
