// The host back ends on a real pseudo-terminal: a small program (host_probe) draws a known
// screen and echoes keys; a virtual terminal shows what the sysop would see.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/host/codec/Cp437.h"
#include "tests/support/EndToEnd.h"

namespace {

using namespace testsupport;

constexpr int kWaitMs = 10000;  // generous for a loaded CI machine; the waits end early

ChildOptions Probe(const std::string& term = "xterm-256color") {
    ChildOptions o;
    o.program = HOST_PROBE_BIN;
    o.env["TERM"] = term;
    o.env["LANG"] = "C.UTF-8";
    // Lines that exist nowhere, so no default /dev/ttyS* can be a caller's line.
    for (int n = 1; n <= 4; ++n) o.env["DOORLIB_COM" + std::to_string(n)] = "/nonexistent";
    o.unset = {"DOORLIB_CONSOLE", "COMSPEC", "LINES", "COLUMNS"};
    return o;
}

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The probe's first screen is complete: the last cell drawn and the cursor placed (a
// refresh may reach the terminal in several reads).
bool WaitReady(TerminalSession& t) {
    return t.WaitFor(
        [&] {
            VirtualTerminal& s = t.Screen();
            bool corner = s.Rows() < 25 || s.Columns() < 80 || s.CellAt(80, 25).utf8 == "Z";
            bool cursor = !s.CursorVisible() || (s.CursorRow() == 15 && s.CursorColumn() == 12);
            return s.Contains("READY") && corner && cursor;
        },
        kWaitMs);
}
bool WaitReady(TerminalProgram& p) {
    return WaitReady(p.Terminal());
}

class ScreenColours : public ::testing::TestWithParam<const char*> {};

TEST_P(ScreenColours, VideoMemoryAppearsAsGlyphsAndColours) {
    TerminalProgram probe(Probe(GetParam()));
    ASSERT_TRUE(WaitReady(probe)) << probe.Screen().Text();
    VirtualTerminal& s = probe.Screen();

    EXPECT_EQ(s.Row(1), "\u2554\u2550\u2557");
    TerminalCell corner = s.CellAt(1, 1);
    EXPECT_EQ(corner.PcForeground(), 10);  // light green
    EXPECT_EQ(corner.PcBackground(), 0);
    EXPECT_FALSE(corner.blink);

    TerminalCell blink = s.CellAt(1, 2);
    EXPECT_EQ(blink.utf8, "B");
    EXPECT_TRUE(blink.blink);
    EXPECT_EQ(blink.PcForeground(), 14);  // yellow
    EXPECT_EQ(blink.PcBackground(), 1);   // blue

    // All 256 bytes come back as themselves from the glyphs on the screen.
    for (int b = 0; b < 256; ++b) {
        TerminalCell cell = s.CellAt(1 + b % 32, 3 + b / 32);
        uint8_t back = 0;
        ASSERT_FALSE(cell.chars.empty()) << b;
        ASSERT_TRUE(pc::host::UnicodeToCp437(cell.chars[0], &back)) << b;
        EXPECT_EQ(back, b == 0 ? ' ' : b) << b;
    }
    for (int c = 0; c < 16; ++c) EXPECT_EQ(s.CellAt(1 + c, 11).PcForeground(), c) << c;
    for (int c = 0; c < 8; ++c) EXPECT_EQ(s.CellAt(21 + c, 11).PcBackground(), c) << c;

    // Control bytes in video memory are glyphs: the screen was not cleared by them.
    EXPECT_EQ(s.Row(12), "\u2190[2J\u2190]0;x\u2022");
    EXPECT_EQ(s.CellAt(80, 25).utf8, "Z");
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_EQ(s.CursorColumn(), 12);
    EXPECT_EQ(s.CursorRow(), 15);
    EXPECT_FALSE(s.AlternateScreenUsed());
}

INSTANTIATE_TEST_SUITE_P(Terminals, ScreenColours,
                         ::testing::Values("xterm-256color", "xterm", "screen"));

TEST(HostScreen, CursorShapeWithBit5HidesTheCursor) {
    ChildOptions o = Probe();
    o.args = {"hidecursor"};
    TerminalProgram probe(o);
    ASSERT_TRUE(WaitReady(probe)) << probe.Screen().Text();
    EXPECT_FALSE(probe.Screen().CursorVisible());
}

TEST(HostScreen, SmallerTerminalShowsTheTopLeft) {
    TerminalProgram probe(Probe(), 20, 40);
    ASSERT_TRUE(WaitReady(probe)) << probe.Screen().Text();
    EXPECT_EQ(probe.Screen().Row(1), "\u2554\u2550\u2557");
    EXPECT_EQ(probe.Screen().Row(11), "XXXXXXXXXXXXXXXX    YYYYYYYY");
    EXPECT_EQ(probe.Screen().CursorRow(), 15);
    probe.Send("x");
    EXPECT_TRUE(
        probe.Terminal().WaitFor([&] { return probe.Screen().Row(20) == "KEY 78 00"; }, kWaitMs))
        << probe.Screen().Text();
}

TEST(HostScreen, KeysFromTheTerminalArriveAsPcCodes) {
    TerminalProgram probe(Probe());
    ASSERT_TRUE(WaitReady(probe)) << probe.Screen().Text();
    const std::pair<std::string, std::string> keys[] = {
        {"\x1b[21~", "KEY 00 44"},  // F10
        {"\x1b"
         "d",
         "KEY 00 20"},                // ALT+D
        {"\x1b[H", "KEY 00 47"},      // Home
        {"\x1bOP", "KEY 00 3B"},      // F1
        {"\x1b", "KEY 1B 00"},        // ESC alone, after the escape delay
        {"\x1b[20;5~", "KEY 00 66"},  // Ctrl+F9, not F9
        {"\xc3\xa9", "KEY 82 00"},    // é as code page 437
        {"\r", "KEY 0D 00"},
        {"\x7f", "KEY 08 00"},
        {"\x03", "KEY 03 00"},  // Ctrl+C is a key, not a signal
        {"\x1b[A", "KEY 00 48"},
    };
    for (const auto& [bytes, shown] : keys) {
        probe.Send(bytes);
        EXPECT_TRUE(
            probe.Terminal().WaitFor([&] { return probe.Screen().Row(20) == shown; }, kWaitMs))
            << shown << " got " << probe.Screen().Row(20);
    }
}

TEST(HostScreen, NormalEndKeepsTheScreenAndPutsTheTerminalBack) {
    TerminalProgram probe(Probe(), 30, 80);
    ASSERT_TRUE(WaitReady(probe)) << probe.Screen().Text();
    probe.Send("q");
    ASSERT_TRUE(probe.WaitForExit(kWaitMs));
    EXPECT_EQ(probe.Process().Describe(), "exit 0");
    VirtualTerminal& s = probe.Screen();
    EXPECT_TRUE(s.Contains("READY")) << s.Text();
    EXPECT_TRUE(s.Contains("EXIT HANDLER RAN")) << s.Text();
    EXPECT_FALSE(s.AlternateScreenUsed());
    EXPECT_EQ(s.CursorRow(), 24);  // the shell goes on where the exit handler left it
    EXPECT_EQ(s.CursorColumn(), 1);
    EXPECT_TRUE(s.CursorVisible());
    termios now = probe.Terminal().Pty().Mode();
    EXPECT_TRUE(SameTerminalMode(probe.ModeAtStart(), now))
        << DescribeTerminalMode(probe.ModeAtStart()) << " / " << DescribeTerminalMode(now);
}

// Nothing scrolls: the rows the terminal shows stay where they were.
TEST(HostScreen, EndOnAFullOrShortTerminalScrollsNothing) {
    for (int rows : {25, 24}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        TerminalProgram probe(Probe(), rows, 80);
        ASSERT_TRUE(WaitReady(probe)) << probe.Screen().Text();
        probe.Send("q");
        ASSERT_TRUE(probe.WaitForExit(kWaitMs));
        VirtualTerminal& s = probe.Screen();
        EXPECT_EQ(s.CursorRow(), 24);
        EXPECT_EQ(s.CursorColumn(), 1);
        EXPECT_EQ(s.Row(13), "READY") << s.Text();
        EXPECT_EQ(s.Row(22), "EXIT HANDLER RAN") << s.Text();
    }
}

class TerminationSignals : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignals, EndThroughTheExitChainWithinASecond) {
    TerminalProgram probe(Probe());
    ASSERT_TRUE(WaitReady(probe)) << probe.Screen().Text();
    int64_t sent = NowMs();
    probe.Process().Signal(GetParam());
    ASSERT_TRUE(probe.WaitForExit(kWaitMs));
    int64_t took = NowMs() - sent;
    EXPECT_EQ(probe.Process().Describe(), "exit 0");
    EXPECT_LT(took, 1000) << "ms from the signal to the exit";
    EXPECT_TRUE(probe.Screen().Contains("EXIT HANDLER RAN")) << probe.Screen().Text();
    EXPECT_TRUE(SameTerminalMode(probe.ModeAtStart(), probe.Terminal().Pty().Mode()));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignals, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

TEST(HostScreen, CrashPutsTheTerminalBackAndDiesOfTheSignal) {
    TerminalProgram probe(Probe());
    ASSERT_TRUE(WaitReady(probe)) << probe.Screen().Text();
    ASSERT_TRUE(probe.ModeAtStart().c_lflag & ICANON);
    probe.Send("c");
    ASSERT_TRUE(probe.WaitForExit(kWaitMs));
    EXPECT_TRUE(probe.Process().TermSignal() == SIGSEGV || probe.Process().TermSignal() == SIGILL)
        << probe.Process().Describe();
    EXPECT_TRUE(SameTerminalMode(probe.ModeAtStart(), probe.Terminal().Pty().Mode()));
    EXPECT_TRUE(probe.Screen().CursorVisible());
}

TEST(HostScreen, ShellRunsOnTheSysopTerminalWithoutTheCallersLine) {
    TempDir dir;
    dir.Write("shell.sh",
              "#!/bin/sh\n"
              "echo \"FDS $(ls /proc/$$/fd | tr '\\n' ' ')END\"\n"
              "stty -a | grep -o -- '-\\?icanon' | sed 's/^/MODE /'\n"
              "read answer\n"
              "echo \"GOT $answer\"\n");
    chmod(dir.File("shell.sh").c_str(), 0755);
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);

    ChildOptions o = Probe();
    o.env["COMSPEC"] = dir.File("shell.sh");
    o.env["DOORLIB_COM1"] = "fd:5";  // the caller's socket, handed over by the BBS
    o.fds = {{5, line[1]}};
    TerminalProgram probe(o);
    close(line[1]);
    ASSERT_TRUE(WaitReady(probe)) << probe.Screen().Text();

    probe.Send("s");
    ASSERT_TRUE(probe.WaitForText("END", kWaitMs)) << probe.Screen().Text();
    std::string screen = probe.Screen().Text();
    size_t fds = screen.find("FDS ");
    ASSERT_NE(fds, std::string::npos) << screen;
    std::string list = screen.substr(fds, screen.find("END", fds) - fds) + " ";
    for (const char* fd : {" 0 ", " 1 ", " 2 "})
        EXPECT_NE(list.find(fd), std::string::npos) << list;
    EXPECT_EQ(list.find(" 5 "), std::string::npos) << list;
    ASSERT_TRUE(probe.WaitForText("MODE icanon", kWaitMs)) << "cooked mode for the shell\n"
                                                           << probe.Screen().Text();

    probe.Send("typed\r");
    ASSERT_TRUE(probe.WaitForText("SHELL RESULT 0", kWaitMs)) << probe.Screen().Text();
    EXPECT_TRUE(probe.Screen().Contains("READY")) << "the door's screen is drawn again";
    probe.Send("x");
    EXPECT_TRUE(
        probe.Terminal().WaitFor([&] { return probe.Screen().Row(20) == "KEY 78 00"; }, kWaitMs))
        << "keys are read again";
    close(line[0]);
}

TEST(HostScreen, ShellThatCannotRunGivesError2AndTheScreenStays) {
    for (const char* comspec : {"", "/nonexistent/command.com", "/tmp"}) {
        ChildOptions o = Probe();
        o.env["COMSPEC"] = comspec;
        TerminalProgram probe(o);
        ASSERT_TRUE(WaitReady(probe)) << probe.Screen().Text();
        probe.Send("s");
        EXPECT_TRUE(probe.WaitForText("SHELL RESULT 2", kWaitMs)) << comspec;
        EXPECT_TRUE(probe.Screen().Contains("READY"));
    }
}

TEST(HostScreen, SignalDuringTheShellEndsShellAndDoor) {
    TempDir dir;
    dir.Write("shell.sh", "#!/bin/sh\necho IN-SHELL\nread answer\n");
    chmod(dir.File("shell.sh").c_str(), 0755);
    ChildOptions o = Probe();
    o.env["COMSPEC"] = dir.File("shell.sh");
    TerminalProgram probe(o);
    ASSERT_TRUE(WaitReady(probe)) << probe.Screen().Text();
    probe.Send("s");
    ASSERT_TRUE(probe.WaitForText("IN-SHELL", kWaitMs)) << probe.Screen().Text();
    probe.Process().Signal(SIGTERM);
    ASSERT_TRUE(probe.WaitForExit(kWaitMs));
    EXPECT_EQ(probe.Process().Describe(), "exit 0");
    EXPECT_TRUE(SameTerminalMode(probe.ModeAtStart(), probe.Terminal().Pty().Mode()));
}

TEST(HostScreen, NamedConsoleTerminalTakesScreenKeysAndShell) {
    TempDir dir;
    dir.Write("shell.sh", "#!/bin/sh\necho \"SHELL ON $(tty)\"\nread answer\n");
    chmod(dir.File("shell.sh").c_str(), 0755);
    auto sysop = std::make_unique<TerminalSession>(25, 80);
    std::string sysopPath = sysop->Pty().SlavePath();

    // The caller is on the probe's own terminal (stdio); the sysop's is the other one.
    ChildOptions o = Probe();
    o.env["DOORLIB_COM1"] = "stdio";
    o.env["DOORLIB_CONSOLE"] = sysopPath;
    o.env["COMSPEC"] = dir.File("shell.sh");
    TerminalProgram probe(o);
    // The probe opens the sysop's terminal by name, so the test keeps its slave open: a
    // pty with no slave open at all reads as closed.
    ASSERT_TRUE(WaitReady(*sysop)) << sysop->Screen().Text();
    probe.Terminal().Pump(0);
    EXPECT_EQ(probe.Terminal().Output(), "") << "nothing is drawn on the caller's terminal";

    sysop->Send("\x1b[17~");  // F6
    EXPECT_TRUE(sysop->WaitFor([&] { return sysop->Screen().Row(20) == "KEY 00 40"; }, kWaitMs));
    sysop->Send("s");
    EXPECT_TRUE(sysop->WaitForText("SHELL ON " + sysopPath, kWaitMs)) << sysop->Screen().Text();
    sysop->Send("\r");
    EXPECT_TRUE(sysop->WaitForText("SHELL RESULT 0", kWaitMs)) << sysop->Screen().Text();
    sysop->Send("q");
    ASSERT_TRUE(probe.WaitForExit(kWaitMs));
    probe.Terminal().Pump(0);
    EXPECT_EQ(probe.Terminal().Output(), "");
}

// Under a BBS, TERM is the caller's (one the database may not know): the sysop's terminal
// takes its type from its own setting, else from a TERM the database knows, else xterm;
// the shell on it gets that type.
TEST(HostScreen, NamedConsoleTakesItsOwnTerminalType) {
    const struct {
        const char* term;
        const char* setting;  // DOORLIB_CONSOLE_TERM, "" unset
        const char* shellTerm;
        const char* warning;  // in the session log, "" none
    } cases[] = {
        {"pc3", "", "xterm",
         "TERM 'pc3' is not a known terminal type; the sysop screen uses xterm"},
        {"pc3", "xterm-256color", "xterm-256color", ""},
        {"linux", "", "linux", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " / " + c.setting);
        TempDir dir;
        dir.Write("shell.sh", "#!/bin/sh\necho \"SHELL TERM $TERM\"\nread answer\n");
        chmod(dir.File("shell.sh").c_str(), 0755);
        auto sysop = std::make_unique<TerminalSession>(25, 80);
        int log[2];
        ASSERT_EQ(pipe2(log, O_CLOEXEC), 0);
        ChildOptions o = Probe(c.term);
        o.env["DOORLIB_COM1"] = "stdio";
        o.env["DOORLIB_CONSOLE"] = sysop->Pty().SlavePath();
        if (*c.setting != '\0') o.env["DOORLIB_CONSOLE_TERM"] = c.setting;
        o.unset.push_back("DOORLIB_CONSOLE_TERM");
        o.env["COMSPEC"] = dir.File("shell.sh");
        o.env["DOORLIB_LOG"] = dir.File("session.log");
        o.stderrFd = log[1];
        TerminalProgram probe(o);
        close(log[1]);
        ASSERT_TRUE(WaitReady(*sysop)) << sysop->Screen().Text();
        sysop->Send("s");
        EXPECT_TRUE(sysop->WaitForText(std::string("SHELL TERM ") + c.shellTerm, kWaitMs))
            << sysop->Screen().Text();
        sysop->Send("\r");
        sysop->Send("q");
        ASSERT_TRUE(probe.WaitForExit(kWaitMs));
        std::string said;
        char b[512];
        ssize_t n;
        while ((n = read(log[0], b, sizeof b)) > 0) said.append(b, static_cast<size_t>(n));
        close(log[0]);
        // A pipe on standard error is a BBS's log, which the caller may see: the warning
        // is the session log's alone.
        EXPECT_EQ(said, "");
        std::string logged = dir.Read("session.log");
        if (*c.warning) {
            EXPECT_NE(logged.find("]: " + std::string(c.warning) + "\n"), std::string::npos)
                << logged;
        } else {
            EXPECT_EQ(logged.find("TERM"), std::string::npos) << logged;
        }
    }
}

TEST(HostHeadless, CallerOnStdioMeansNoScreenAndNoKeyboard) {
    ChildOptions o = Probe();
    o.env["DOORLIB_COM1"] = "stdio";
    TerminalProgram probe(o);
    // The probe shows that its keyboard ended; nothing at all reaches the caller's terminal.
    probe.Process().Poll();
    probe.Terminal().Settle(300, 2000);
    EXPECT_EQ(probe.Terminal().Output(), "");
    probe.Process().Signal(SIGTERM);
    ASSERT_TRUE(probe.WaitForExit(kWaitMs));
    EXPECT_EQ(probe.Process().Describe(), "exit 0");
    EXPECT_EQ(probe.Terminal().Output(), "");
    EXPECT_TRUE(SameTerminalMode(probe.ModeAtStart(), probe.Terminal().Pty().Mode()));
}

// Headless, the console goes to standard error when that is a terminal of the sysop's (a
// pipe there is a BBS's log, which the caller may see, and gets nothing: the door's tests
// show that).
TEST(HostHeadless, ConsoleNoneCopiesTheTeletypeToStandardErrorOnATerminal) {
    testsupport::PtyPair sysops;
    ChildOptions o = Probe();
    o.env["DOORLIB_CONSOLE"] = "none";
    o.env["COMSPEC"] = "/bin/sh";
    o.stderrFd = sysops.Slave();
    TerminalProgram probe(o);
    sysops.CloseSlave();

    std::string copied;
    int64_t deadline = NowMs() + kWaitMs;
    while (copied.find("TELETYPE \u25A0 OK\r\n") == std::string::npos && NowMs() < deadline) {
        pollfd p{sysops.Master(), POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char b[512];
            ssize_t n = read(sysops.Master(), b, sizeof b);
            if (n <= 0) break;
            copied.append(b, static_cast<size_t>(n));
        }
    }
    // A terminal's output turns the newline into CR LF.
    EXPECT_EQ(copied, "TELETYPE \u25A0 OK\r\n");
    probe.Process().Signal(SIGTERM);
    ASSERT_TRUE(probe.WaitForExit(kWaitMs));
    EXPECT_EQ(probe.Process().Describe(), "exit 0");
    EXPECT_EQ(probe.Terminal().Output(), "") << "no screen on the terminal";
}

}  // namespace
