// A program running on its own pseudo-terminal, rendered by a virtual terminal: the
// usual shape of an end-to-end test. The pty is the program's standard input, output and
// error and its controlling terminal, unless the options name other descriptors.
//
//   ChildOptions o;
//   o.program = BECKON_BIN;
//   o.args = {"BECKON.CFG", "/L"};
//   o.env["TERM"] = "xterm-256color";
//   TerminalProgram door(o);                       // 25 x 80
//   ASSERT_TRUE(door.WaitForText("Please enter your name", 5000)) << door.Screen().Text();
//   door.Send("Sysop Joe\r");
//   ASSERT_TRUE(door.WaitForExit(5000));
//   EXPECT_EQ(door.Process().ExitCode(), 0);
//   EXPECT_TRUE(SameTerminalMode(door.ModeAtStart(), door.Terminal().Pty().Mode()));
//
// The destructor kills the program's process group and reaps it.
#pragma once

#include <memory>
#include <string_view>

#include "tests/support/ChildProcess.h"
#include "tests/support/TerminalSession.h"

namespace testsupport {

class TerminalProgram {
  public:
    // Descriptors left at -1 in options become the pty's slave.
    explicit TerminalProgram(ChildOptions options, int rows = 25, int columns = 80);
    // Starts the program on a terminal the test has prepared (a second one for a sysop
    // screen, say); descriptors left at -1 in options become that terminal's slave.
    TerminalProgram(ChildOptions options, std::unique_ptr<TerminalSession> terminal);

    TerminalSession& Terminal() { return *terminal_; }
    VirtualTerminal& Screen() { return terminal_->Screen(); }
    ChildProcess& Process() { return *child_; }
    // The terminal's mode before the program started.
    const termios& ModeAtStart() const { return modeAtStart_; }

    bool WaitForText(std::string_view utf8, int timeoutMs) {
        return terminal_->WaitForText(utf8, timeoutMs);
    }
    void Send(std::string_view bytes) { terminal_->Send(bytes); }
    // Waits for the program to end, reading its output meanwhile (so it never blocks on a
    // full terminal); true when it ended within the time-out.
    bool WaitForExit(int timeoutMs);

  private:
    void Launch(ChildOptions options);

    std::unique_ptr<TerminalSession> terminal_;
    std::unique_ptr<ChildProcess> child_;
    termios modeAtStart_{};
};

}  // namespace testsupport
