// A door that a BBS started on a pseudo-terminal (forkpty) leads that terminal's session,
// on its standard input and output; a program laid out any other way does not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/console/CallersTerminal.h"
#include "tests/support/Pty.h"

namespace {

enum class Layout { kForkpty, kOutputToAPipe, kInputAnotherTerminal, kShellsJob, kNoControlling };

// In a fresh session with the terminal's slave on standard input and output, rearranged as
// the layout says; the answer comes back as the exit code (2 where the layout failed).
int AnswerIn(Layout layout) {
    testsupport::PtyPair terminal, other;
    int output[2];
    if (pipe(output) != 0) return 2;
    pid_t child = fork();
    if (child == 0) {
        if (setsid() < 0) _exit(2);
        int slave = terminal.Slave();
        if (layout != Layout::kNoControlling && ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
        dup2(layout == Layout::kInputAnotherTerminal ? other.Slave() : slave, STDIN_FILENO);
        dup2(layout == Layout::kOutputToAPipe ? output[1] : slave, STDOUT_FILENO);
        if (layout == Layout::kShellsJob) {
            pid_t job = fork();
            if (job != 0) {
                int status = 0;
                if (job < 0 || waitpid(job, &status, 0) != job || !WIFEXITED(status)) _exit(2);
                _exit(WEXITSTATUS(status));
            }
            setpgid(0, 0);
        }
        _exit(pc::host::LeadsSessionOfItsTerminal() ? 1 : 0);
    }
    close(output[0]);
    close(output[1]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 2;
    return WEXITSTATUS(status);
}

TEST(CallersTerminal, OnlyTheSessionLeaderOfTheTerminalOnItsStandardIoLeadsIt) {
    const struct {
        const char* what;
        Layout layout;
        int answer;
    } cases[] = {
        {"forkpty", Layout::kForkpty, 1},
        {"output to a pipe", Layout::kOutputToAPipe, 0},
        {"input from another terminal", Layout::kInputAnotherTerminal, 0},
        {"a shell's job", Layout::kShellsJob, 0},
        {"the terminal is not the controlling one", Layout::kNoControlling, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnswerIn(c.layout), c.answer) << c.what;
    }
}

}  // namespace
