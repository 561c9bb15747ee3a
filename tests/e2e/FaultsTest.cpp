// The real beckon when things go wrong on the line or from outside: the caller hangs up,
// a signal comes, the caller stops reading, holds the door with XOFF, floods it during
// the shell; the line cannot be opened; the drop file changes while doors start. Every
// end runs the exit handler once, lets the line go and gives the sysop's terminal back.
#include <fcntl.h>
#include <linux/sockios.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/FastClock.h"
#include "tests/e2e/FaultDoor.h"
#include "tests/e2e/SessionLogFile.h"

namespace {

using faults::FaultDoor;
using faults::kWaitMs;

const char kCarrierMessage[] = "Loss of Carrier Detected!  Returning to BBS!";
constexpr std::string_view kXoff = "\x13";
// The last bytes of a split chat's set-up (the title's bracket, the sysop's cursor and
// colour): once the caller has them, the door's next output is the chat's own.
constexpr std::string_view kChatSetUpEnd = " Chat Mode \x1B[0;1;33;40m]\x1B[1;1H\x1B[0;1;37;40m";

// Where the door is when the fault comes.
enum class Point { kBox, kKeyWait, kChat, kChatWithoutAnsi, kShell };
// What comes: the caller hangs up, or a signal.
constexpr int kHangUp = 0;

const char* PointName(Point p) {
    switch (p) {
        case Point::kBox: return "box being sent";
        case Point::kKeyWait: return "key wait";
        case Point::kChat: return "chat";
        case Point::kChatWithoutAnsi: return "chat, caller without ANSI";
        case Point::kShell: return "shell";
    }
    return "?";
}

const char* FaultName(int fault) {
    switch (fault) {
        case kHangUp: return "hang-up";
        case SIGHUP: return "SIGHUP";
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGQUIT: return "SIGQUIT";
    }
    return "?";
}

FaultDoor::Options OptionsFor(Point p) {
    FaultDoor::Options o;
    if (p == Point::kShell) o.comspec = "/bin/sh";
    if (p == Point::kChatWithoutAnsi) o.callerHasAnsi = false;
    return o;
}

// The door has read everything the caller sent (a Unix socket counts what the reader
// has not taken yet as the writer's output queue).
bool SocketDrained(FaultDoor& door) {
    int unread = -1;
    return ioctl(door.CallerFd(), SIOCOUTQ, &unread) == 0 && unread == 0;
}

// What one send of size bytes counts for in a Unix socket's output queue until the reader
// has taken all of it; -1 when it cannot be told.
int QueuedSizeOfOnePiece(size_t size) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    std::string piece(size, 'x');
    int queued = -1;
    if (send(pair[0], piece.data(), size, MSG_NOSIGNAL) != static_cast<ssize_t>(size) ||
        ioctl(pair[0], SIOCOUTQ, &queued) != 0)
        queued = -1;
    close(pair[0]);
    close(pair[1]);
    return queued;
}

// The shell's prompt stands alone on a row (rows come without trailing blanks).
bool ShellPromptShown(FaultDoor& door) {
    return door.WaitFor([&] {
        const testsupport::VirtualTerminal& s = door.Sysop().Screen();
        for (int y = 1; y <= s.Rows(); ++y) {
            if (s.Row(y) == "$") return true;
        }
        return false;
    });
}

// Brings the door to the point. At the box, an XOFF the caller sent before the door
// opened the line holds its first byte to the caller, so the box cannot be finished.
::testing::AssertionResult Reach(FaultDoor& door, Point p) {
    if (p == Point::kBox) {
        if (!door.WaitForSysopText("ALICE WALKER")) {
            return ::testing::AssertionFailure() << "no status bar\n" << door.Describe();
        }
        return ::testing::AssertionSuccess();
    }
    if (!door.WaitForCaller("< ENTER >")) {
        return ::testing::AssertionFailure() << "no box\n" << door.Describe();
    }
    if (!door.WaitForSysopText("< ENTER >")) {
        return ::testing::AssertionFailure() << "no box for the sysop\n" << door.Describe();
    }
    if (p == Point::kChat || p == Point::kChatWithoutAnsi) {
        door.Sysop().Send(faults::kF10);
        if (!door.WaitForSysopText(" Chat Mode ") || !door.WaitForCaller(" Chat Mode ")) {
            return ::testing::AssertionFailure() << "no chat\n" << door.Describe();
        }
    }
    if (p == Point::kShell) {
        door.Sysop().Send(faults::kAltD);
        if (!door.WaitForCaller("Your sysop has dropped to DOS.....") || !ShellPromptShown(door)) {
            return ::testing::AssertionFailure() << "no shell\n" << door.Describe();
        }
    }
    return ::testing::AssertionSuccess();
}

class FaultAtPoint : public ::testing::TestWithParam<std::tuple<Point, int>> {};

TEST_P(FaultAtPoint, EndsThroughTheExitHandlerOnce) {
    auto [point, fault] = GetParam();
    FaultDoor::Options options = OptionsFor(point);
    FaultDoor door(options);
    if (point == Point::kBox) {
        ASSERT_TRUE(door.CallerSends(kXoff));
    }
    ASSERT_TRUE(Reach(door, point));

    if (fault == kHangUp) {
        door.HangUp();
    } else {
        door.Process().Signal(fault);
    }

    // What happens next, by point: a hang-up is seen at once, except by the shell.
    bool chat = point == Point::kChat || point == Point::kChatWithoutAnsi;
    if (point == Point::kShell && (fault == kHangUp || fault == SIGINT || fault == SIGQUIT)) {
        // The door waits for the shell; the keyboard's interrupt and quit belong to the shell.
        ASSERT_FALSE(door.WaitFor([&] { return door.Process().Ended(); }, 300)) << door.Describe();
        door.Sysop().Send("exit\r");
        if (fault != kHangUp) {
            ASSERT_TRUE(door.WaitForSysopText("< ENTER >")) << door.Describe();
            ASSERT_TRUE(door.CallerSends("\r"));
        }
    }

    ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
    // The box begins with grey rows: the door's own reset may come just before the last.
    EXPECT_TRUE(door.EndedCleanly(0, point != Point::kBox));
    // A chat ends on a hang-up without a message, as a line chat does.
    bool carrierMessage = door.Received().find(kCarrierMessage) != std::string::npos;
    EXPECT_EQ(carrierMessage, fault == kHangUp && !chat) << door.Describe();
    // A caller without ANSI is never asked: the door shows ANSI to every caller.
    EXPECT_EQ(door.Received().find("\x1B[6n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultAtPoint,
    ::testing::Combine(::testing::Values(Point::kBox, Point::kKeyWait, Point::kChat,
                                         Point::kChatWithoutAnsi, Point::kShell),
                       ::testing::Values(kHangUp, SIGHUP, SIGTERM, SIGINT, SIGQUIT)),
    [](const ::testing::TestParamInfo<std::tuple<Point, int>>& info) {
        std::string name = std::string(PointName(std::get<0>(info.param))) + "_" +
                           FaultName(std::get<1>(info.param));
        for (char& c : name) {
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(Faults, CallerWhoStopsReadingDoesNotHoldTheDoorOnSigterm) {
    const struct {
        const char* name;
        int chats;  // chats started and ended by the sysop after the box
    } cases[] = {
        {"the box waits in the door's queue", 0},
        // Each chat and the repaint after it are more than a kilobyte: the queue fills and
        // the door waits for room to send.
        {"the door waits for room on the line", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultDoor::Options options;
        options.smallBuffers = true;
        FaultDoor door(options);
        door.SetCallerReading(false);
        ASSERT_TRUE(door.WaitForSysopText("< ENTER >")) << door.Describe();
        for (int i = 0; i < c.chats; ++i) {
            door.Sysop().Send(faults::kF10);
            door.Sysop().Send("\x1B");
        }
        // The line is full: what the caller has not read waits on its side, and the door
        // has drawn all it could.
        ASSERT_TRUE(door.WaitFor([&] {
            int pending = 0;
            return ioctl(door.CallerFd(), FIONREAD, &pending) == 0 && pending > 0;
        })) << door.Describe();
        door.Sysop().Terminal().Settle(300, kWaitMs);
        ASSERT_FALSE(door.Process().Ended()) << door.Describe();

        int64_t start = faults::NowMs();
        door.Process().Signal(SIGTERM);
        ASSERT_TRUE(door.WaitFor([&] { return door.Process().Ended(); })) << door.Describe();
        int64_t took = faults::NowMs() - start;
        // Output the caller will not take gets a short grace, well inside the few seconds
        // a BBS waits before it kills a door.
        EXPECT_LT(took, 5000) << "the door took " << took << " ms";
        ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
        EXPECT_TRUE(door.EndedWithLineAndTerminalBack(0));
    }
}

// A caller's XOFF holds the door's output until XON; what the door is held in, and how it
// gets out without one. The XOFF comes right behind the caller's own byte, so no key of
// the sysop's (which would lift it) is involved.
TEST(Faults, XoffWithoutXonThenHangUpOrSignalEnds) {
    const struct {
        const char* name;
        bool chat;               // in a chat started by the sysop, else at the box
        std::string_view bytes;  // the caller's, which make the door write
        int signal;              // 0: the caller hangs up
    } cases[] = {
        {"closing lines, hang-up", false, "\r\x13", 0},
        {"closing lines, SIGTERM", false, "\r\x13", SIGTERM},
        {"chat, caller's own text, SIGHUP", true, "x\x13", SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultDoor door(FaultDoor::Options{});
        ASSERT_TRUE(door.WaitForCaller("< ENTER >")) << door.Describe();
        if (c.chat) {
            door.Sysop().Send(faults::kF10);
            ASSERT_TRUE(door.WaitForCaller(kChatSetUpEnd)) << door.Describe();
        }
        ASSERT_TRUE(door.CallerSends(c.bytes));
        // The door has taken it off the socket (its interrupt handler runs on that read).
        ASSERT_TRUE(door.WaitFor([&] { return SocketDrained(door); })) << door.Describe();
        ASSERT_FALSE(door.WaitFor([&] { return door.Process().Ended(); }, 300)) << door.Describe();
        if (c.signal == 0) {
            door.HangUp();
        } else {
            door.Process().Signal(c.signal);
        }
        ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
        EXPECT_TRUE(door.EndedWithLineAndTerminalBack(0));
    }
}

// An XOFF with no XON after it holds neither the session's endings nor the sysop: an
// ending's message is the sysop's alone, F9 ends the door at once, and a key of the
// sysop's lets go what the XOFF holds (in a chat, the echo of the caller's own text).
TEST(Faults, XoffHoldsNeitherTheEndingsNorTheSysop) {
    const std::string_view kEcho = "\x1B[12;1Hx";  // the caller's x in the caller's half
    const struct {
        const char* name;
        bool chat;           // the XOFF comes in a chat, right behind the caller's x
        std::string keys;    // the sysop's, once the XOFF is in
        bool fastClock;      // sixty times fast, for the minutes of the endings
        int minutes;         // the caller's time, when not the 75 of the example
        const char* ending;  // the message the sysop sees, or nullptr
    } cases[] = {
        {"three idle minutes", false, "", true, 0, "Keyboard input time has expired!"},
        {"time used up", false, "", true, 1, "Sorry, your time has expired!"},
        {"F9 at the key wait", false, std::string(faults::kF9), false, 0, nullptr},
        {"F9 while the chat's echo is held", true, std::string(faults::kF9), false, 0, nullptr},
        {"ESC while the chat's echo is held", true, "\x1B", false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultDoor::Options options;
        if (c.fastClock) e2e::AddFastClock(options.env);
        if (c.minutes != 0) {
            options.beforeStart = [&c](const testsupport::TempDir& dir) {
                std::string doorSys = dir.Read("DOOR.SYS");
                const std::string line19 = "\r\n3600\r\n75\r\n";  // seconds, then minutes
                size_t at = doorSys.find(line19);
                ASSERT_NE(at, std::string::npos);
                doorSys.replace(at, line19.size(),
                                "\r\n" + std::to_string(c.minutes * 60) + "\r\n" +
                                    std::to_string(c.minutes) + "\r\n");
                dir.Write("DOOR.SYS", doorSys);
            };
        }
        FaultDoor door(options);
        ASSERT_TRUE(door.WaitForCaller("< ENTER >")) << door.Describe();
        if (c.chat) {
            door.Sysop().Send(faults::kF10);
            ASSERT_TRUE(door.WaitForCaller(kChatSetUpEnd)) << door.Describe();
            ASSERT_TRUE(door.CallerSends("x\x13"));
        } else {
            ASSERT_TRUE(door.CallerSends(kXoff));
        }
        // The door has taken it off the socket (its interrupt handler runs on that read).
        ASSERT_TRUE(door.WaitFor([&] { return SocketDrained(door); })) << door.Describe();
        if (c.chat) {
            ASSERT_FALSE(door.WaitForCaller(kEcho, 300)) << door.Describe();
        }
        size_t heardBefore = door.Received().size();
        door.Sysop().Send(c.keys);
        if (c.keys == "\x1B") {
            // The chat ends and the screen from before goes back to the caller.
            ASSERT_TRUE(door.WaitFor([&] {
                return door.Received().find("< ENTER >", heardBefore) != std::string::npos;
            })) << door.Describe();
            EXPECT_NE(door.Received().find(kEcho), std::string::npos) << door.Describe();
            ASSERT_TRUE(door.CallerSends("\r"));
        }
        if (!door.WaitForEnd(c.fastClock ? 30000 : kWaitMs)) {
            ADD_FAILURE() << "held\n" << door.Describe();
            continue;
        }
        if (c.ending != nullptr) {
            EXPECT_TRUE(door.EndedWithLineAndTerminalBack(0));
            EXPECT_TRUE(door.Sysop().Screen().Contains(c.ending)) << door.Describe();
            EXPECT_EQ(door.Received().size(), heardBefore) << door.Describe();
        } else {
            EXPECT_TRUE(door.EndedCleanly(0, false));
        }
    }
}

// What the caller sends during a long shell waits: the door takes a ring's worth and
// leaves the rest on the line, and after the shell every byte follows in order. The shell
// is started from a split chat, so that afterwards the chat shows what it reads in the
// caller's half.
TEST(Faults, FloodDuringTheShellWaitsOnTheLineAndFollowsInOrderAfterIt) {
    FaultDoor::Options options;
    options.comspec = "/bin/sh";
    FaultDoor door(options);
    ASSERT_TRUE(door.WaitForCaller("< ENTER >")) << door.Describe();
    door.Sysop().Send(faults::kF10);
    ASSERT_TRUE(door.WaitForSysopText(" Chat Mode ")) << door.Describe();
    door.Sysop().Send(faults::kAltD);
    ASSERT_TRUE(ShellPromptShown(door)) << door.Describe();

    // Sixteen rings' worth: the door takes bytes off the line at about the speed of a
    // fast modem, so a larger flood only makes the test slower. A chat row holds 79
    // characters: row k of the flood is one letter, the next one's letter follows it, so
    // a byte lost anywhere shifts the letters of every row after it.
    constexpr size_t kFlood = 16 * 1024;
    constexpr size_t kRow = 79;
    std::string flood(kFlood, ' ');
    for (size_t i = 0; i < kFlood; ++i) flood[i] = static_cast<char>('A' + (i / kRow) % 26);
    // In pieces: a Unix socket counts what the reader has not taken yet by whole pieces,
    // each as much as one piece on a pair of our own.
    constexpr size_t kPiece = 128;
    const int pieceCount = QueuedSizeOfOnePiece(kPiece);
    ASSERT_GT(pieceCount, 0);
    size_t sent = 0;
    bool allSent = door.WaitFor(
        [&] {
            while (sent < flood.size()) {
                ssize_t n = send(door.CallerFd(), flood.data() + sent, kPiece, MSG_NOSIGNAL);
                if (n <= 0) return false;
                sent += static_cast<size_t>(n);
            }
            return true;
        },
        kWaitMs);
    ASSERT_TRUE(allSent) << "sent " << sent << "\n" << door.Describe();
    // While the shell runs the door fills its ring (1023 bytes, seven whole pieces and
    // more), and what does not fit stays on the socket however long the shell takes.
    int unread = -1;
    auto ringFilled = [&] {
        return ioctl(door.CallerFd(), SIOCOUTQ, &unread) == 0 &&
               unread <= static_cast<int>(kFlood / kPiece - 7) * pieceCount;
    };
    ASSERT_TRUE(door.WaitFor(ringFilled, 30000)) << unread << " unread\n" << door.Describe();
    EXPECT_FALSE(SocketDrained(door));
    ASSERT_FALSE(door.Process().Ended()) << door.Describe();

    door.Sysop().Send("exit\r");
    // 16384 = 207 rows of 79 and 31 more: the last row is 31 of the 208th letter, a Z.
    const std::string lastRow(kFlood % kRow, 'Z');
    testsupport::VirtualTerminal& s = door.Sysop().Screen();
    auto lastRowShown = [&] {
        for (int y = 12; y <= 21; ++y) {
            if (s.Row(y) == lastRow) return true;
        }
        return false;
    };
    ASSERT_TRUE(door.WaitFor(lastRowShown, 30000)) << door.Describe();
    EXPECT_TRUE(door.WaitFor([&] { return SocketDrained(door); })) << door.Describe();
    door.Sysop().Terminal().Settle(300, kWaitMs);

    // The caller's half, top to bottom: whole rows of consecutive letters up to the last.
    std::vector<std::string> rows;
    for (int y = 12; y <= 21; ++y) {
        if (!s.Row(y).empty()) rows.push_back(s.Row(y));
    }
    ASSERT_GT(rows.size(), 1u);
    EXPECT_EQ(rows.back(), lastRow) << door.Describe();
    for (size_t i = 0; i < rows.size(); ++i) {
        char letter = static_cast<char>('Z' - (rows.size() - 1 - i));
        size_t length = i + 1 == rows.size() ? lastRow.size() : kRow;
        EXPECT_EQ(rows[i], std::string(length, letter)) << "row " << i << "\n" << door.Describe();
    }

    // The door goes on: ESC ends the chat, F9 the door.
    door.Sysop().Send("\x1B");
    ASSERT_TRUE(door.WaitForSysopText("< ENTER >")) << door.Describe();
    door.Sysop().Send(faults::kF9);
    ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
    EXPECT_TRUE(door.EndedCleanly(0));
}

// A caller on a pseudo-terminal line: however the door ends, it closes the line (the
// far end reads the end) and gives the line its mode from before.
TEST(Faults, PseudoTerminalLineIsClosedAndItsModeGivenBack) {
    const struct {
        const char* name;
        int signal;                 // 0: a key ends the door
        std::string_view sysopKey;  // empty: the caller's ENTER
    } ways[] = {
        {"caller's key", 0, ""},  {"F9", 0, faults::kF9}, {"SIGHUP", SIGHUP, ""},
        {"SIGTERM", SIGTERM, ""}, {"SIGINT", SIGINT, ""},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        testsupport::TempDir dir;
        faults::CopyExample("gap", dir);
        testsupport::PtyPair line;
        termios lineMode = line.Mode();
        testsupport::ChildOptions o;
        o.program = BECKON_BIN;
        o.args = {"BECKON.CFG"};
        o.cwd = dir.Path();
        o.env["TERM"] = "xterm-256color";
        o.env["LANG"] = "C.UTF-8";
        o.env["DOORLIB_COM1"] = line.SlavePath();
        o.unset = {"DOORLIB_CONSOLE", "COMSPEC"};
        testsupport::TerminalProgram door(o);

        // The caller's side, read as the door writes; false once the door let it go.
        std::string heard;
        bool lineClosed = false;
        auto readLine = [&] {
            char buffer[4096];
            for (;;) {
                ssize_t n = read(line.Master(), buffer, sizeof buffer);
                if (n > 0) {
                    heard.append(buffer, static_cast<size_t>(n));
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && errno == EAGAIN) return;
                lineClosed = true;  // EIO: no slave is open any more
                return;
            }
        };
        auto waitFor = [&](const std::function<bool()>& condition, int timeoutMs) {
            return door.Terminal().WaitFor(
                [&] {
                    readLine();
                    return condition();
                },
                timeoutMs);
        };
        ASSERT_TRUE(waitFor([&] { return heard.find("< ENTER >") != std::string::npos; }, kWaitMs))
            << door.Screen().Text();
        line.CloseSlave();  // the door has it open now
        if (way.signal != 0) {
            door.Process().Signal(way.signal);
        } else if (!way.sysopKey.empty()) {
            door.Send(way.sysopKey);
        } else {
            ASSERT_TRUE(line.Write("\r"));
        }
        ASSERT_TRUE(door.WaitForExit(kWaitMs)) << door.Screen().Text();
        EXPECT_EQ(door.Process().Describe(), "exit 0");
        ASSERT_TRUE(waitFor([&] { return lineClosed; }, kWaitMs)) << "the line is still open";
        EXPECT_TRUE(heard.size() >= faults::kColourReset.size() &&
                    heard.compare(heard.size() - faults::kColourReset.size(),
                                  faults::kColourReset.size(), faults::kColourReset) == 0);
        EXPECT_TRUE(testsupport::SameTerminalMode(lineMode, line.Mode()))
            << testsupport::DescribeTerminalMode(line.Mode());
        EXPECT_TRUE(
            testsupport::SameTerminalMode(door.ModeAtStart(), door.Terminal().Pty().Mode()));
    }
}

// The message on the sysop's screen and in the session log; standard error redirected to a
// pipe (a BBS's log, which may reach the caller) gets nothing.
TEST(Faults, LineThatCannotBeOpenedSaysWhyOnConsoleAndInTheLog) {
    testsupport::TempDir dir;
    testsupport::TempDir logs;
    e2e::SessionLogFile sessions(logs);
    faults::CopyExample("gap", dir);
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    testsupport::ChildOptions o;
    o.program = BECKON_BIN;
    o.args = {"BECKON.CFG"};
    o.cwd = dir.Path();
    o.env["TERM"] = "xterm-256color";
    o.env["LANG"] = "C.UTF-8";
    o.env["DOORLIB_COM1"] = "/nonexistent";
    o.env["DOORLIB_LOG"] = sessions.Path();
    o.unset = {"DOORLIB_CONSOLE", "COMSPEC"};
    o.stderrFd = err[1];
    testsupport::TerminalProgram door(o);
    close(err[1]);
    ASSERT_TRUE(door.WaitForExit(kWaitMs)) << door.Screen().Text();
    EXPECT_TRUE(door.Process().Exited());
    EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
    door.Terminal().Settle(50, kWaitMs);

    std::string stderrText;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) stderrText.append(buffer, n);
    close(err[0]);
    const std::string message = "ERROR: Unable to open COM1 line '/nonexistent'";
    EXPECT_NE(door.Terminal().Output().find(message), std::string::npos) << door.Screen().Text();
    EXPECT_EQ(stderrText, "");
    EXPECT_NE(sessions.Joined().find(message), std::string::npos) << sessions.Text();
    EXPECT_EQ(door.Terminal().Output().find("Your Sysop Is"), std::string::npos);
    EXPECT_TRUE(testsupport::SameTerminalMode(door.ModeAtStart(), door.Terminal().Pty().Mode()));
}

// DOOR.SYS rewritten in place, over and over, while doors start: a door reads either
// version whole (the name and the security level of the same caller) or a file cut
// short, which ends the session by its own rules; it never crashes.
TEST(Faults, DropFileRewrittenWhileDoorsStart) {
    testsupport::TempDir dir;
    faults::CopyExample("gap", dir);
    const std::string alice = dir.Read("DOOR.SYS");
    std::string bob = alice;
    auto swap = [&](const std::string& from, const std::string& to) {
        size_t at = bob.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bob.replace(at, from.size(), to);
    };
    swap("ALICE WALKER", "BOB BROWNING");
    swap("\r\n50\r\n", "\r\n77\r\n");
    ASSERT_EQ(bob.size(), alice.size());

    std::atomic<bool> stop{false};
    const std::string path = dir.File("DOOR.SYS");
    std::thread writer([&] {
        for (int turn = 0; !stop.load(); ++turn) {
            const std::string& text = turn % 2 ? bob : alice;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            // Two writes, so a reader may find the file cut short.
            out.write(text.data(), static_cast<std::streamsize>(text.size() / 2));
            out.flush();
            out.write(text.data() + text.size() / 2,
                      static_cast<std::streamsize>(text.size() - text.size() / 2));
        }
    });

    int whole = 0, cutShort = 0;
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        FaultDoor::Options options;
        options.files["BECKON.CFG"] = "GAP\r\n" + dir.Path() + "\r\n\r\n\r\n0\r\n";
        FaultDoor door(options);
        const testsupport::VirtualTerminal& s = door.Sysop().Screen();
        ASSERT_TRUE(door.WaitFor([&] {
            return door.Process().Ended() ||
                   (door.Received().find("< ENTER >") != std::string::npos &&
                    s.Contains("< ENTER >"));
        })) << door.Describe();
        // A file caught cut short reads as a shorter one: the missing lines are zeros, so
        // the caller has no minutes left (or, without its port line, is local).
        if (!door.Process().Ended() && s.Contains("Time Left : 75")) {
            bool isAlice = s.Contains("ALICE WALKER") && s.Contains("Security Level: 50");
            bool isBob = s.Contains("BOB BROWNING") && s.Contains("Security Level: 77");
            EXPECT_TRUE(isAlice != isBob) << door.Describe();
            ++whole;
        } else {
            ++cutShort;
        }
        door.CallerSends("\r", 1000);  // the door may already be ending on its own
        ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
        EXPECT_TRUE(door.Process().Exited()) << door.Describe();
        EXPECT_EQ(door.Process().ExitCode(), 0) << door.Describe();
    }
    RecordProperty("whole", whole);
    RecordProperty("cutShort", cutShort);
    stop = true;
    writer.join();
}

}  // namespace
