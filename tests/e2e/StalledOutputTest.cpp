// The real beckon when its own outputs stop taking bytes: the sysop's terminal stops
// reading (a stalled ssh session, a frozen window, output stopped as by Ctrl-S) or
// standard error blocks (a full pipe nobody reads, a stopped terminal). The door goes on
// serving the caller, a signal or a hang-up still ends it within about a second, and a
// terminal that reads again gets the whole screen.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/FaultDoor.h"

namespace {

using faults::FaultDoor;
using faults::kWaitMs;
using faults::NowMs;

// From the signal or hang-up to the door's exit: about a second, with room for a loaded
// machine, and well inside the few seconds a BBS waits before it kills a door.
constexpr int64_t kEndWithinMs = 2500;

// How a terminal stops taking output.
enum class Stall {
    kStopped,  // output stopped on the terminal itself, as Ctrl-S does
    kNotRead,  // nobody reads the far end, and what the terminal holds is full
};

const char* StallName(Stall s) {
    return s == Stall::kStopped ? "output stopped" : "nobody reads it";
}

// Stalls the terminal whose slave is at `path`; the descriptor returned keeps the stall
// (close it after Resume).
int StallTerminal(const std::string& path, Stall how) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (how == Stall::kStopped) {
        tcflow(fd, TCOOFF);
    } else {
        // What nobody reads piles up until the terminal takes not one byte more, also once
        // the kernel has moved what it holds on to the far end's side.
        const std::string filler(256, 'J');
        pollfd room{fd, POLLOUT, 0};
        do {
            for (size_t size : {filler.size(), size_t{1}}) {
                while (write(fd, filler.data(), size) > 0) {
                }
            }
        } while (poll(&room, 1, 100) > 0);
    }
    return fd;
}

void ResumeTerminal(int fd, Stall how) {
    if (how == Stall::kStopped) tcflow(fd, TCOON);
}

// What ends the door: a signal, or one of these.
constexpr int kHangUp = 0;
constexpr int kSysopF9 = -1;

const char* EndName(int end) {
    switch (end) {
        case kHangUp: return "hang-up";
        case kSysopF9: return "F9";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
    }
    return "?";
}

void End(FaultDoor& door, int end) {
    if (end == kHangUp) {
        door.HangUp();
    } else if (end == kSysopF9) {
        door.Sysop().Send(faults::kF9);
    } else {
        door.Process().Signal(end);
    }
}

::testing::AssertionResult InChat(FaultDoor& door) {
    if (!door.WaitForCaller("< ENTER >") || !door.WaitForSysopText("< ENTER >")) {
        return ::testing::AssertionFailure() << "no box\n" << door.Describe();
    }
    door.Sysop().Send(faults::kF10);
    if (!door.WaitForSysopText(" Chat Mode ") || !door.WaitForCaller(" Chat Mode ")) {
        return ::testing::AssertionFailure() << "no chat\n" << door.Describe();
    }
    return ::testing::AssertionSuccess();
}

// The caller types into the split chat while the sysop's terminal takes nothing: the
// door echoes every key to the caller, and then ends at once on a signal, a hang-up or
// the sysop's F9 (keys still come in from a terminal that takes no output).
TEST(StalledOutput, SysopTerminalThatStopsReadingHoldsNeitherTheCallerNorTheEnd) {
    for (Stall stall : {Stall::kStopped, Stall::kNotRead}) {
        for (int end : {SIGTERM, SIGHUP, kHangUp, kSysopF9}) {
            SCOPED_TRACE(std::string(StallName(stall)) + ", " + EndName(end));
            FaultDoor door(FaultDoor::Options{});
            ASSERT_TRUE(InChat(door));
            if (stall == Stall::kNotRead) door.SetSysopReading(false);
            int held = StallTerminal(door.Sysop().Terminal().Pty().SlavePath(), stall);
            ASSERT_GE(held, 0);

            // Word by word: each one after the door has drawn (or dropped) the one before.
            std::string typed;
            for (const char* word : {"typed ", "while ", "nothing ", "is ", "drawn"}) {
                typed += word;
                ASSERT_TRUE(door.CallerSends(word)) << door.Describe();
                ASSERT_TRUE(door.WaitForCaller(typed)) << door.Describe();
            }

            int64_t start = NowMs();
            End(door, end);
            ASSERT_TRUE(door.WaitFor([&] { return door.Process().Ended(); })) << door.Describe();
            int64_t took = NowMs() - start;
            EXPECT_LT(took, kEndWithinMs) << "the door took " << took << " ms";
            ResumeTerminal(held, stall);
            close(held);
            door.SetSysopReading(true);
            ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
            EXPECT_TRUE(door.EndedWithLineAndTerminalBack(0));
            if (end != kHangUp) {
                EXPECT_TRUE(door.Received().ends_with(faults::kColourReset)) << door.Describe();
            }
        }
    }
}

// The door waits a quarter of a second at most for its terminal, and draws at least once
// a second while idle: after this long of chat with the terminal stalled, it has tried,
// given up and dropped what it drew, however loaded the machine.
constexpr int64_t kDoorGaveUpAfterMs = 2000;

// The caller chats word by word, each word echoed before the next, for `forMs`; returns
// the last word, or "" when an echo did not come.
std::string ChatFor(FaultDoor& door, int64_t forMs) {
    std::string word;
    int64_t until = NowMs() + forMs;
    for (int n = 1; NowMs() < until; ++n) {
        word = "w" + std::to_string(n);
        size_t before = door.Received().size();
        // The space goes first: at the end of a row the chat moves a word on whole.
        if (!door.CallerSends(" " + word)) return "";
        if (!door.WaitFor(
                [&] { return door.Received().find(word, before) != std::string::npos; })) {
            return "";
        }
    }
    return word;
}

// Once the terminal takes output again, the door draws its whole screen: what it could
// not send meanwhile is there, and what the terminal showed in between is gone.
TEST(StalledOutput, SysopTerminalThatReadsAgainGetsTheWholeScreen) {
    for (Stall stall : {Stall::kStopped, Stall::kNotRead}) {
        SCOPED_TRACE(StallName(stall));
        FaultDoor door(FaultDoor::Options{});
        ASSERT_TRUE(InChat(door));
        if (stall == Stall::kNotRead) door.SetSysopReading(false);
        int held = StallTerminal(door.Sysop().Terminal().Pty().SlavePath(), stall);
        ASSERT_GE(held, 0);
        std::string last = ChatFor(door, kDoorGaveUpAfterMs);
        ASSERT_NE(last, "") << door.Describe();

        ResumeTerminal(held, stall);
        close(held);
        door.SetSysopReading(true);
        const testsupport::VirtualTerminal& s = door.Sysop().Screen();
        EXPECT_TRUE(door.WaitFor([&] {
            return s.Contains(last) && s.Contains(" Chat Mode ") && s.Contains("ALICE WALKER") &&
                   !s.Contains("JJJJ");
        })) << door.Describe();

        door.Sysop().Send("\x1B");
        ASSERT_TRUE(door.WaitForSysopText("< ENTER >")) << door.Describe();
        door.Sysop().Send(faults::kF9);
        ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
        EXPECT_TRUE(door.EndedCleanly(0));
    }
}

// Headless, the console goes to standard error when that is a terminal of the sysop's (a
// pipe gets nothing: the session log has it); a standard error that takes nothing holds
// neither the caller's session nor the door's end.
TEST(StalledOutput, StandardErrorThatBlocksHoldsNeitherTheCallerNorTheEnd) {
    enum class Log { kFullPipe, kStoppedTerminal };
    for (Log log : {Log::kFullPipe, Log::kStoppedTerminal}) {
        for (int end : {0, SIGTERM}) {  // 0: the caller's ENTER
            SCOPED_TRACE(std::string(log == Log::kFullPipe ? "a full pipe" : "a stopped terminal") +
                         ", " + (end == 0 ? "ENTER" : "SIGTERM"));
            int pipeFds[2] = {-1, -1};
            testsupport::PtyPair logTerminal;
            int errFd = -1;
            if (log == Log::kFullPipe) {
                ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
                const std::string filler(4096, 'J');
                while (write(pipeFds[1], filler.data(), filler.size()) > 0) {
                }
                int flags = fcntl(pipeFds[1], F_GETFL);
                fcntl(pipeFds[1], F_SETFL, flags & ~O_NONBLOCK);  // as a BBS hands it over
                errFd = pipeFds[1];
            } else {
                tcflow(logTerminal.Slave(), TCOOFF);
                errFd = logTerminal.Slave();
            }
            FaultDoor::Options options;
            options.env["DOORLIB_CONSOLE"] = "none";
            options.stderrFd = errFd;
            FaultDoor door(options);
            ASSERT_TRUE(door.WaitForCaller("< ENTER >")) << door.Describe();

            int64_t start = NowMs();
            if (end == 0) {
                ASSERT_TRUE(door.CallerSends("\r"));
            } else {
                door.Process().Signal(end);
            }
            ASSERT_TRUE(door.WaitFor([&] { return door.Process().Ended(); })) << door.Describe();
            int64_t took = NowMs() - start;
            EXPECT_LT(took, kEndWithinMs) << "the door took " << took << " ms";
            ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
            EXPECT_TRUE(door.EndedWithLineAndTerminalBack(0));
            EXPECT_TRUE(door.Received().ends_with(faults::kColourReset)) << door.Describe();
            for (int fd : pipeFds) {
                if (fd >= 0) close(fd);
            }
        }
    }
}

}  // namespace
