// beckon's own answers on its first argument: usage and version on standard output with
// exit status 0, before any terminal or line is touched; an unknown option starting with
// "--" is refused on standard error; any other first argument is the configuration file's
// name, as it always was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/EndToEnd.h"
#include "tests/support/Tmux.h"

namespace {

using testsupport::ChildOptions;
using testsupport::TempDir;
using testsupport::TerminalProgram;

constexpr int kTimeoutMs = 10000;

TEST(Usage, HelpAndVersionOnStandardOutput) {
    const std::string usage =
        "Usage: beckon CONFIGFILE [/L | IRQ] [-D DROPFILE] [-N NODE] [-S SOCKET]\n";
    const struct {
        const char* argument;
        std::string starts;
    } cases[] = {
        {"-h", usage},
        {"--help", usage},
        {"-?", usage},
        {"--version", "beckon " BECKON_VERSION "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        std::string out;
        EXPECT_EQ(testsupport::RunProgram({BECKON_BIN, c.argument}, &out, kTimeoutMs), 0);
        EXPECT_EQ(out.rfind(c.starts, 0), 0u) << out;
        if (c.starts == usage) {
            for (const char* named :
                 {"DOORLIB_COM1", "DOORLIB_CONSOLE", "DOORLIB_DRIVE_", "COMSPEC", "SYSOP-GUIDE.md",
                  "-CHARSET", "DOORLIB_CALLER_CHARSET", "-LOG", "DOORLIB_LOG"}) {
                EXPECT_NE(out.find(named), std::string::npos) << named << "\n" << out;
            }
        }
    }
}

// Other dashes are names like any other; only the first argument is looked at.
TEST(Usage, AnyOtherArgumentIsTheDoorsOwn) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-x"}, "\u25A0 ERROR: Unable to open file '-x'!"},
        {{"./--helpme"}, "\u25A0 ERROR: Unable to open file './--helpme'!"},
        {{"NOSUCH.CFG", "--help"}, "\u25A0 ERROR: Unable to open file 'NOSUCH.CFG'!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        TempDir dir;
        ChildOptions o;
        o.program = BECKON_BIN;
        o.args = c.args;
        o.cwd = dir.Path();
        o.env["TERM"] = "xterm-256color";
        o.unset = {"DOORLIB_CONSOLE", "DOORLIB_COM1", "DOORLIB_COM2", "DOORLIB_COM3",
                   "DOORLIB_COM4"};
        TerminalProgram door(o);
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Screen().Text();
        EXPECT_EQ(door.Process().ExitCode(), 0);
        door.Terminal().Settle(50, kTimeoutMs);
        EXPECT_TRUE(door.Screen().Contains(c.message)) << door.Screen().Text();
        EXPECT_EQ(door.Terminal().Output().find("Usage:"), std::string::npos);
    }
}

// A first argument that starts with "--" and is neither --help nor --version is a mistake
// on the command line: one line on standard error, nothing read (not even a file of that
// name), and the exit code of the door's halts.
TEST(Usage, UnknownLongOptionIsRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"--foo"}, {"--helpme"}, {"--HELP"}, {"--version2"}, {"--"}, {"--foo", "/L"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        TempDir dir;
        // A configuration file by that name, which the door would read.
        dir.Write(args.front(), "GAP\r\nC:\\\r\n\r\n\r\n0\r\n");
        TempDir capture;
        capture.Write("out", "");
        capture.Write("err", "");
        int out = open(capture.File("out").c_str(), O_WRONLY | O_CLOEXEC);
        int err = open(capture.File("err").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(out, 0);
        ASSERT_GE(err, 0);
        ChildOptions o;
        o.program = BECKON_BIN;
        o.args = args;
        o.cwd = dir.Path();
        o.stdoutFd = out;
        o.stderrFd = err;
        o.unset = {"DOORLIB_CONSOLE", "DOORLIB_COM1", "DOORLIB_COM2", "DOORLIB_COM3",
                   "DOORLIB_COM4"};
        int exitCode = -1;
        {
            testsupport::ChildProcess door(o);
            ASSERT_TRUE(door.WaitForExit(kTimeoutMs));
            exitCode = door.ExitCode();
        }
        close(out);
        close(err);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(capture.Read("err"), "unknown option; see beckon --help\n");
        EXPECT_EQ(capture.Read("out"), "");
    }
}

}  // namespace
