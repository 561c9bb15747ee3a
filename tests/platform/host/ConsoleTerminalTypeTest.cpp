// The sysop screen's terminal type: its own setting, else TERM when known, else xterm.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/host/console/ConsoleTerminalType.h"

namespace {

using pc::host::ChooseConsoleTerminalType;
using pc::host::TerminalTypeChoice;

TEST(ConsoleTerminalType, SettingThenTermThenXterm) {
    const std::set<std::string> database = {"xterm", "xterm-256color", "linux", "screen"};
    auto known = [&](const std::string& name) { return database.count(name) > 0; };
    const struct {
        const char* setting;
        const char* term;
        const char* type;
        const char* warning;
    } cases[] = {
        {"", "linux", "linux", ""},
        {"xterm-256color", "pc3", "xterm-256color", ""},
        {"screen", "linux", "screen", ""},
        {"", "pc3", "xterm",
         "TERM 'pc3' is not a known terminal type; the sysop screen uses xterm"},
        {"", "", "xterm", "TERM is not set; the sysop screen uses xterm"},
        {"vt999", "linux", "linux",
         "DOORLIB_CONSOLE_TERM 'vt999' is not a known terminal type; the sysop screen uses linux"},
        {"vt999", "pc3", "xterm",
         "DOORLIB_CONSOLE_TERM 'vt999' is not a known terminal type; the sysop screen uses xterm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " / " + c.term);
        TerminalTypeChoice choice = ChooseConsoleTerminalType(c.setting, c.term, known);
        EXPECT_EQ(choice.type, c.type);
        EXPECT_EQ(choice.warning, c.warning);
    }
}

TEST(ConsoleTerminalType, TheDatabaseIsAsked) {
    EXPECT_TRUE(pc::host::TerminfoKnows("xterm"));
    EXPECT_FALSE(pc::host::TerminfoKnows("pc3-not-a-terminal"));
    EXPECT_FALSE(pc::host::TerminfoKnows(""));
}

}  // namespace
