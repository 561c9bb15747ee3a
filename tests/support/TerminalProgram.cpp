// A child process on a rendered pseudo-terminal.
#include "tests/support/TerminalProgram.h"

#include <time.h>

#include "tests/support/Clock.h"

namespace testsupport {

TerminalProgram::TerminalProgram(ChildOptions options, int rows, int columns)
    : terminal_(std::make_unique<TerminalSession>(rows, columns)) {
    Launch(std::move(options));
}

TerminalProgram::TerminalProgram(ChildOptions options, std::unique_ptr<TerminalSession> terminal)
    : terminal_(std::move(terminal)) {
    Launch(std::move(options));
}

void TerminalProgram::Launch(ChildOptions options) {
    int slave = terminal_->Pty().Slave();
    if (options.stdinFd < 0) options.stdinFd = slave;
    if (options.stdoutFd < 0) options.stdoutFd = slave;
    if (options.stderrFd < 0) options.stderrFd = slave;
    if (options.controllingTerminal < 0) options.controllingTerminal = slave;
    modeAtStart_ = terminal_->Pty().Mode();
    child_ = std::make_unique<ChildProcess>(options);
    // Only the program holds the slave now, so its end shows as the terminal closing.
    terminal_->Pty().CloseSlave();
    terminal_->AlsoWatch(child_->ExitFd());
}

bool TerminalProgram::WaitForExit(int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    while (!child_->Poll()) {
        int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        if (terminal_->Closed()) return child_->WaitForExit(static_cast<int>(left));
        terminal_->Pump(static_cast<int>(left < 50 ? left : 50));
    }
    terminal_->Pump(0);
    return true;
}

}  // namespace testsupport
