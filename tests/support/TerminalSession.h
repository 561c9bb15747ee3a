// A pseudo-terminal whose output a virtual terminal renders: the screen of a program as a
// person would see it. The terminal answers the program's queries on its input, as a
// real one does.
//
//   TerminalSession term(25, 80);
//   ... start a program on term.Pty().Slave(), then term.Pty().CloseSlave() ...
//   (a program that opens the slave by name: keep it open until the program has it, as a
//   pty with no slave open anywhere reads as closed for good)
//   ASSERT_TRUE(term.WaitForText("< ENTER >", 5000)) << term.Screen().Text();
//   term.Send("\r");
//
// Every wait has a time-out and reads as it waits; nothing sleeps a fixed time.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tests/support/Pty.h"
#include "tests/support/VirtualTerminal.h"

namespace testsupport {

class TerminalSession {
  public:
    explicit TerminalSession(int rows = 25, int columns = 80);

    PtyPair& Pty() { return pty_; }
    VirtualTerminal& Screen() { return screen_; }
    const VirtualTerminal& Screen() const { return screen_; }

    // Reads what the program wrote, waiting up to timeoutMs for the first bytes. False when
    // no program has the terminal open any more (and nothing was read).
    bool Pump(int timeoutMs);
    // Reads until the condition holds (checked after each read) or the time-out passes.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
    bool WaitForText(std::string_view utf8, int timeoutMs);
    // Reads until these bytes have appeared in the output since the last ClearOutput.
    bool WaitForOutput(std::string_view bytes, int timeoutMs);
    // Reads until the program has nothing more to say for quietMs (at most timeoutMs).
    void Settle(int quietMs, int timeoutMs);

    // Resizes the window: the pty (the program gets SIGWINCH) and the virtual terminal.
    void Resize(int rows, int columns);

    // Bytes as typed on the keyboard.
    void Send(std::string_view bytes);
    // Everything the program wrote since the start or the last ClearOutput.
    const std::string& Output() const { return output_; }
    void ClearOutput() { output_.clear(); }
    // A descriptor the waits also watch (a child's exit descriptor): once it is readable,
    // a wait reads what is left and gives its answer instead of waiting on.
    void AlsoWatch(int fd) { alsoWatch_ = fd; }
    bool Closed() const { return closed_; }

  private:
    PtyPair pty_;
    VirtualTerminal screen_;
    std::string output_;
    bool closed_ = false;
    int alsoWatch_ = -1;
};

}  // namespace testsupport
