// What the sysop's terminal keeps when the door ends: rows 1-23 as the door left them,
// and the shell's prompt on row 24, column 1, as after a DOS program, on terminals of 24,
// 25 and more rows. And ALT+D's shell starts on a clean line, with nothing of the status
// bar among its lines.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/RemoteDoor.h"

namespace {

using e2e::DoorSetUp;
using e2e::RemoteDoor;

constexpr int kTimeoutMs = 10000;
const char* kConfig = "SF\r\nC:\\SF\\NODE1\\\r\nfree text\r\nmore text\r\n0\r\n";
const char* kF9 = "\x1b[20~";
const std::string kMargin(18, ' ');

std::string NodeFile() {
    std::string record(512, '\0');
    record[7] = 1;
    return record;
}

// "shell line N" and nothing after it.
bool IsShellLine(const std::string& text) {
    const std::string prefix = "shell line ";
    if (text.rfind(prefix, 0) != 0 || text.size() == prefix.size()) return false;
    return text.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

struct Ending {
    const char* name;
    DoorSetUp setUp;
    std::string typedName;                          // at the name prompt of a local logon; "" none
    std::string waitFor;                            // then, before the key; "" none
    std::string key;                                // pressed on the sysop's terminal; "" none
    std::vector<std::pair<int, std::string>> rows;  // what rows 1-23 keep
};

std::vector<Ending> Endings() {
    DoorSetUp local;
    local.files = {{"BECKON.CFG", kConfig}, {"SFNODE.DAT", NodeFile()}};
    local.args = {"BECKON.CFG", "/L"};

    DoorSetUp noArgument = local;
    noArgument.args = {};

    DoorSetUp noNodeFile = local;
    noNodeFile.files.erase("SFNODE.DAT");

    DoorSetUp timeUp;
    timeUp.example = "rbbs";
    timeUp.files["DORINFO1.DEF"] = e2e::DorinfoDef(true, 0);

    return {
        {"set-up error",
         noArgument,
         "",
         "",
         "",
         {{1, "\u25A0 ERROR: Config file name not specified on command line!"}, {2, ""}}},
        {"no SFNODE.DAT",
         noNodeFile,
         "Joe Bloggs\r",
         "",
         "",
         {{1, "ERROR 2 : SFNODE.DAT FILE NOT FOUND!"},
          {2, "        : I NEED THIS FILE IN ORDER TO RUN..."},
          {3, ""}}},
        {"time used up",
         timeUp,
         "",
         "",
         "",
         // The ending's empty line and message scroll the window by two.
         {{2, kMargin + "Hi JOHN,"},
          {12, "< ENTER >"},
          {22, "Sorry, your time has expired!"},
          {23, ""}}},
        {"F9",
         local,
         "Joe Bloggs\r",
         "< ENTER >",
         kF9,
         {{4, kMargin + "Hi Joe,"}, {14, "< ENTER >"}}},
        {"ENTER", local, "Joe Bloggs\r", "< ENTER >", "\r", {{1, ""}, {4, ""}, {14, ""}, {23, ""}}},
    };
}

TEST(ExitScreen, RowsAboveTheStatusBarStayAndThePromptComesOnRow24) {
    for (int rows : {24, 25, 30}) {
        for (Ending& ending : Endings()) {
            SCOPED_TRACE(std::string(ending.name) + ", " + std::to_string(rows) + " rows");
            ending.setUp.sysopRows = rows;
            RemoteDoor door(ending.setUp);
            testsupport::VirtualTerminal& screen = door.SysopScreen();
            if (!ending.typedName.empty()) {
                ASSERT_TRUE(door.WaitForSysopText("Please enter your name", kTimeoutMs))
                    << door.Describe();
                door.Press(ending.typedName);
            }
            if (!ending.waitFor.empty()) {
                ASSERT_TRUE(door.WaitForSysopText(ending.waitFor, kTimeoutMs)) << door.Describe();
                door.Press(ending.key);
            }
            ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
            EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
            door.Settle(50, kTimeoutMs);

            EXPECT_EQ(screen.CursorRow(), 24) << door.Describe();
            EXPECT_EQ(screen.CursorColumn(), 1) << door.Describe();
            // The shell's prompt comes where the cursor stands and moves nothing.
            screen.Feed("PROMPT$ ");
            for (const auto& [row, text] : ending.rows) {
                EXPECT_EQ(screen.Row(row), text) << "row " << row << "\n" << door.Describe();
            }
            EXPECT_EQ(screen.Row(24), "PROMPT$") << door.Describe();
            for (int row = 25; row <= rows; ++row) {
                EXPECT_EQ(screen.Row(row), "") << "row " << row << "\n" << door.Describe();
            }
        }
    }
}

// The shell prints lines and waits; the first comes right below the door's notice, and
// every row the screen shows is the notice, one of the shell's lines or empty.
TEST(ExitScreen, ShellStartsOnACleanLineWithNothingOfTheStatusBar) {
    const std::string script =
        "#!/bin/sh\n"
        "i=1; while [ $i -le $LINES_OUT ]; do echo \"shell line $i\"; i=$((i + 1)); done\n"
        "printf 'shell waits'; read answer\n";
    const char* kAltD =
        "\x1b"
        "d";
    for (int rows : {24, 25}) {
        for (int lines : {3, 30}) {  // on the screen, and scrolled up over the status bar
            SCOPED_TRACE(std::to_string(rows) + " rows, " + std::to_string(lines) + " lines");
            DoorSetUp setUp;
            setUp.files = {
                {"BECKON.CFG", kConfig}, {"SFNODE.DAT", NodeFile()}, {"shell.sh", script}};
            setUp.executables = {"shell.sh"};
            setUp.args = {"BECKON.CFG", "/L"};
            setUp.env = {{"COMSPEC", "./shell.sh"}, {"LINES_OUT", std::to_string(lines)}};
            setUp.sysopRows = rows;
            RemoteDoor door(setUp);
            testsupport::VirtualTerminal& screen = door.SysopScreen();
            ASSERT_TRUE(door.WaitForSysopText("Please enter your name", kTimeoutMs))
                << door.Describe();
            door.Press("Joe Bloggs\r");
            ASSERT_TRUE(door.WaitForSysopText("< ENTER >", kTimeoutMs)) << door.Describe();
            door.Press(kAltD);
            ASSERT_TRUE(door.WaitForSysopText("shell waits", kTimeoutMs)) << door.Describe();
            door.Settle(50, kTimeoutMs);

            if (lines < rows) {
                EXPECT_EQ(screen.Row(1), "Type EXIT to return to the door.....") << door.Describe();
                EXPECT_EQ(screen.Row(2), "shell line 1") << door.Describe();
            }
            for (int row = 1; row <= rows; ++row) {
                const std::string text = screen.Row(row);
                EXPECT_TRUE(text.empty() || text == "Type EXIT to return to the door....." ||
                            IsShellLine(text) || text == "shell waits")
                    << "row " << row << "\n"
                    << door.Describe();
            }
            door.Press("\r");
            ASSERT_TRUE(door.WaitForSysopText("< ENTER >", kTimeoutMs)) << door.Describe();
            door.Press("\r");
            ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
        }
    }
}

}  // namespace
