// beckon's own answers on its first argument: usage and version on standard output with
// exit status 0, before any terminal or line is touched; any other first argument is the
// configuration file's name, as it always was.
#include <gtest/gtest.h>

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
                  "-CHARSET", "DOORLIB_CALLER_CHARSET"}) {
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
        {{"--helpme"}, "\u25A0 ERROR: Unable to open file '--helpme'!"},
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

}  // namespace
