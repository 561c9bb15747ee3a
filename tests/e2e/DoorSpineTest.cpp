// The real beckon on a pseudo-terminal as the sysop's screen: a local logon through the
// box to the end, and the messages of the set-ups that cannot run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/e2e/SessionLogFile.h"
#include "tests/support/EndToEnd.h"

namespace {

using testsupport::ChildOptions;
using testsupport::TempDir;
using testsupport::TerminalProgram;

constexpr int kTimeoutMs = 10000;

const char* kConfig = "SF\r\nC:\\SF\\NODE1\\\r\nfree text\r\nmore text\r\n0\r\n";

std::string NodeFile(int byte7) {
    std::string record(512, '\0');
    record[7] = static_cast<char>(byte7);
    return record;
}

ChildOptions Door(const TempDir& dir, std::vector<std::string> args) {
    ChildOptions o;
    o.program = BECKON_BIN;
    o.args = std::move(args);
    o.cwd = dir.Path();
    o.env["TERM"] = "xterm-256color";
    o.unset = {"DOORLIB_CONSOLE", "DOORLIB_COM1", "DOORLIB_COM2", "DOORLIB_COM3", "DOORLIB_COM4"};
    return o;
}

TEST(DoorSpine, LocalLogonShowsTheBoxAndEndsOnEnter) {
    TempDir dir;
    dir.Write("BECKON.CFG", kConfig);
    dir.Write("SFNODE.DAT", NodeFile(1));
    TerminalProgram door(Door(dir, {"BECKON.CFG", "/L"}));

    ASSERT_TRUE(door.WaitForText("\u25A0 Please enter your name:", kTimeoutMs))
        << door.Screen().Text();
    door.Send("John Smith\r");
    ASSERT_TRUE(door.WaitForText("< ENTER >", kTimeoutMs)) << door.Screen().Text();
    door.Terminal().Settle(100, kTimeoutMs);

    testsupport::VirtualTerminal& s = door.Screen();
    const std::string margin(18, ' ');
    EXPECT_EQ(s.Row(4), margin + "Hi John,");
    EXPECT_EQ(
        s.Row(5), margin + "\u2552" + [] {
            std::string line;
            for (int i = 0; i < 24; ++i) line += "\u2550";
            return line;
        }() + "[ Beckon v4.2 ]\u2555");
    EXPECT_EQ(s.Row(7), margin + "\u2502       Your Sysop Is Available         \u2502");
    EXPECT_EQ(s.Row(8), margin + "\u2502               For Chat!               \u2502");
    EXPECT_EQ(s.Row(14), "< ENTER >");
    const struct {
        int x, y, colour;
    } cells[] = {{19, 4, 14}, {19, 5, 9},  {45, 5, 14}, {59, 5, 9},  {27, 7, 15},
                 {41, 7, 10}, {49, 7, 10}, {59, 7, 9},  {35, 8, 15}, {1, 14, 15}};
    for (const auto& c : cells) {
        EXPECT_EQ(s.CellAt(c.x, c.y).PcForeground(), c.colour) << c.x << "," << c.y;
    }
    EXPECT_NE(s.Row(24), "");  // the status bar

    door.Send("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Screen().Text();
    EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
    door.Terminal().Settle(50, kTimeoutMs);
    EXPECT_EQ(s.Row(24), "");
    EXPECT_EQ(s.Row(25), "");
    EXPECT_FALSE(s.AlternateScreenUsed());
    EXPECT_TRUE(testsupport::SameTerminalMode(door.ModeAtStart(), door.Terminal().Pty().Mode()))
        << testsupport::DescribeTerminalMode(door.Terminal().Pty().Mode());
}

TEST(DoorSpine, SetUpsThatCannotRunSayWhyAndExitZero) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* config;  // nullptr: no BECKON.CFG
        bool nodeFile;
        std::string typed;
        std::vector<std::string> want;
    } cases[] = {
        {"no parameter",
         {},
         kConfig,
         true,
         "",
         {"\u25A0 ERROR: Config file name not specified on command line!"}},
        {"missing configuration",
         {"NOSUCH.CFG"},
         kConfig,
         true,
         "",
         {"\u25A0 ERROR: Unable to open file 'NOSUCH.CFG'!"}},
        {"invalid BBS type",
         {"BECKON.CFG"},
         "xyz\r\n.\r\n\r\n\r\n0\r\n",
         true,
         "",
         {"\u25A0 Error in configuration--invalid BBS type 'XYZ'!"}},
        {"no node file",
         {"BECKON.CFG", "/L"},
         kConfig,
         false,
         "John\r",
         {"ERROR 2 : SFNODE.DAT FILE NOT FOUND!", ": I NEED THIS FILE IN ORDER TO RUN..."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.config) dir.Write("BECKON.CFG", c.config);
        if (c.nodeFile) dir.Write("SFNODE.DAT", NodeFile(1));
        TerminalProgram door(Door(dir, c.args));
        if (!c.typed.empty()) {
            ASSERT_TRUE(door.WaitForText("Please enter your name", kTimeoutMs))
                << door.Screen().Text();
            door.Send(c.typed);
        }
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Screen().Text();
        EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
        door.Terminal().Settle(50, kTimeoutMs);
        // Looked for in what reached the terminal (ExitScreen checks where they stay).
        const std::string& shown = door.Terminal().Output();
        for (const std::string& line : c.want) {
            EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << door.Screen().Text();
        }
        EXPECT_EQ(shown.find("Your Sysop Is"), std::string::npos) << door.Screen().Text();
        EXPECT_TRUE(
            testsupport::SameTerminalMode(door.ModeAtStart(), door.Terminal().Pty().Mode()));
    }
}

// A wrapper whose variable expanded to nothing must not send the caller's session to the
// default device (on many machines the kernel console): it is the line's open error.
TEST(DoorSpine, AnEmptyLineSettingIsAnErrorNotTheDefaultDevice) {
    TempDir dir;
    dir.Write("BECKON.CFG", "GAP\r\n.\r\n");
    dir.Write("DOOR.SYS", "COM1:\r\n2400\r\n8\r\n1\r\n\r\nY\r\nY\r\nY\r\nY\r\nJOHN SMITH\r\n");
    dir.Write("SFNODE.DAT", NodeFile(1));
    ChildOptions o = Door(dir, {"BECKON.CFG"});
    o.env["DOORLIB_COM1"] = "";
    TerminalProgram door(o);
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Screen().Text();
    EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
    door.Terminal().Settle(50, kTimeoutMs);
    EXPECT_TRUE(door.Screen().Contains("\u25A0 ERROR: Unable to open COM1 line '': set but empty"))
        << door.Screen().Text();
    EXPECT_FALSE(door.Screen().Contains("ttyS0")) << door.Screen().Text();
    EXPECT_FALSE(door.Screen().Contains("Your Sysop Is")) << door.Screen().Text();
}

// Under a BBS (no sysop screen) the session log has, after the door's message, the Linux
// path it searched for the drop file, which the DOS-style message does not give; standard
// error redirected to a file (the BBS's log, which the caller may see) gets nothing.
TEST(DoorSpine, HeadlessMissingDropFileLogsTheSearchedPath) {
    TempDir dir;
    TempDir logs;
    e2e::SessionLogFile sessions(logs);
    dir.Write("BECKON.CFG", "GAP\r\n" + dir.Path() + "/node3/\r\n");
    dir.Write("node3/OTHER.TXT", "");
    logs.Write("stderr", "");
    int log = open(logs.File("stderr").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(log, 0);
    ChildOptions o = Door(dir, {"BECKON.CFG", "-N", "3"});
    o.env["DOORLIB_CONSOLE"] = "none";
    o.env["DOORLIB_LOG"] = sessions.Path();
    o.stderrFd = log;
    {
        testsupport::ChildProcess door(o);
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs));
        EXPECT_EQ(door.ExitCode(), 0) << door.Describe();
    }
    close(log);
    std::string upper = dir.Path();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string message = "\u25A0 ERROR: " + upper + "/NODE3/DOOR.SYS not found!";
    const std::string searched = "searched " + dir.Path() + "/node3/door.sys (in any letter case)";
    EXPECT_EQ(logs.Read("stderr"), "");
    EXPECT_EQ(sessions.Messages(),
              (std::vector<std::string>{"node 3: " + message, "node 3: " + searched,
                                        "node 3: end before the session: halt: " + message}));
}

}  // namespace
