// The configuration file, the command line's local logon and the BBS type dispatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/Sim.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::ExpectFields;
using readers::ExpectHalt;
using readers::ExpectQuietReturn;
using readers::Lines;
using readers::ReadSession;

// A DOOR.SYS that fills every field the reader takes.
const std::string kDoorSys = Lines({"COM1:", "2400", "8", "2", "", "", "", "", "", "ANN LEE"});

sim::Setup ConfigSetup(const std::string& config, std::vector<std::string> args = {"BECKON.CFG"}) {
    sim::Setup setup;
    setup.args = std::move(args);
    setup.files["BECKON.CFG"] = config;
    setup.files["NODE1/DOOR.SYS"] = kDoorSys;
    return setup;
}

TEST(ReadConfig, ConfigurationFileMessages) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string config;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no parameter",
         {},
         "GAP\r\n",
         "\xFE ERROR: Config file name not specified on command line!"},
        {"missing file, name as typed",
         {"nodes\\Beckon.cfg"},
         "",
         "\xFE ERROR: Unable to open file 'nodes\\Beckon.cfg'!"},
        {"a directory", {"NODE1"}, "", "\xFE ERROR: Unable to open file 'NODE1'!"},
        {"line 5 not a number",
         {"BECKON.CFG"},
         Lines({"GAP", "C:\\NODE1", "", "", "none"}),
         "\xFE Error in configuration file 'BECKON.CFG'!"},
        {"line 5 not a number, local logon too",
         {"BECKON.CFG", "/L"},
         Lines({"GAP", "C:\\NODE1", "", "", "19200baud"}),
         "\xFE Error in configuration file 'BECKON.CFG'!"},
        {"invalid type",
         {"BECKON.CFG"},
         Lines({"Spitfire", "C:\\NODE1"}),
         "\xFE Error in configuration--invalid BBS type 'SPITFIRE'!"},
        {"type with a trailing blank",
         {"BECKON.CFG"},
         Lines({"GAP ", "C:\\NODE1"}),
         "\xFE Error in configuration--invalid BBS type 'GAP '!"},
        {"empty type",
         {"BECKON.CFG"},
         Lines({"", "C:\\NODE1"}),
         "\xFE Error in configuration--invalid BBS type ''!"},
        {"empty file", {"BECKON.CFG"}, "", "\xFE Error in configuration--invalid BBS type ''!"},
        {"/LOCAL is no local logon",
         {"BECKON.CFG", "/LOCAL"},
         Lines({"nobbs", "C:\\NODE1"}),
         "\xFE Error in configuration--invalid BBS type 'NOBBS'!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = ReadSession(ConfigSetup(c.config, c.args));
        ExpectHalt(r, c.message);
    }
}

TEST(ReadConfig, KeywordSelectsTheReaderInAnyCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"gap", "DOOR.SYS"},      {"Pcb", "PCBOARD.SYS"}, {"sf", "SFDOORS.DAT"},
        {"Rbbs", "DORINFO1.DEF"}, {"wc", "CALLINFO.BBS"}, {"TriBBS", "TRIBBS.SYS"},
        {"wwiv", "CHAIN.TXT"},
    };
    for (const auto& [keyword, dropFile] : cases) {
        SCOPED_TRACE(keyword);
        sim::Setup setup = ConfigSetup(Lines({keyword, "C:\\EMPTY"}));
        setup.files["EMPTY/README"] = "";
        ExpectHalt(ReadSession(setup), "\xFE ERROR: C:\\EMPTY\\" + dropFile + " not found!");
    }
}

TEST(ReadConfig, ConfigurationLinesGoToTheirFields) {
    sim::Setup setup =
        ConfigSetup(Lines({"GAP", "C:\\NODE1", "  free text 3 ", "free\x01 4", "0"}));
    sim::Result r = ReadSession(setup);
    ExpectQuietReturn(r);
    ExpectFields(r, {{"DropPath", "C:\\NODE1\\"},
                     {"ConfigLine3", "  free text 3 "},
                     {"ConfigLine4", "free\x01 4"},
                     {"LockedBaud", "0"},
                     {"UserName", "ANN LEE"}});
}

TEST(ReadConfig, LinesEndedByLfAloneOrLastLineUnended) {
    for (const std::string& config : {Lines({"GAP", "C:\\NODE1", "three", "four", "0"}, "\n"),
                                      std::string("GAP\r\nC:\\NODE1\nthree\rfour\r\n0")}) {
        sim::Result r = ReadSession(ConfigSetup(config));
        ExpectQuietReturn(r);
        ExpectFields(r, {{"DropPath", "C:\\NODE1\\"},
                         {"ConfigLine3", "three"},
                         {"ConfigLine4", "four"},
                         {"UserName", "ANN LEE"}});
    }
}

TEST(ReadConfig, DropPathGetsOneTrailingBackslash) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\NODE1", "C:\\NODE1\\"}, {"C:\\NODE1\\", "C:\\NODE1\\"}, {"c:\\node1", "c:\\node1\\"},
        {"NODE1", "NODE1\\"},         {".\\NODE1", ".\\NODE1\\"},
    };
    for (const auto& [line, path] : cases) {
        SCOPED_TRACE(line);
        sim::Result r = ReadSession(ConfigSetup(Lines({"GAP", line})));
        ExpectQuietReturn(r);
        ExpectFields(r, {{"DropPath", path}, {"UserName", "ANN LEE"}});
    }
}

TEST(ReadConfig, OneLineConfigurationLooksInTheRoot) {
    sim::Setup setup = ConfigSetup("gap\r\n");
    ExpectHalt(ReadSession(setup), "\xFE ERROR: \\DOOR.SYS not found!");

    setup.files["DOOR.SYS"] = kDoorSys;
    sim::Result r = ReadSession(setup);
    ExpectQuietReturn(r);
    ExpectFields(r, {{"DropPath", "\\"}, {"LockedBaud", "0"}, {"UserName", "ANN LEE"}});
}

// A Linux BBS writes its node folder as "/sbbs/node1/": its closing "/" is the separator,
// in the field, in the message and for the file.
TEST(ReadConfig, DropPathEndingInASlashGetsNoSecondSeparator) {
    sim::Setup setup = ConfigSetup(Lines({"GAP", "/NODE1/"}));
    sim::Result r = ReadSession(setup);
    ExpectQuietReturn(r);
    ExpectFields(r, {{"DropPath", "/NODE1/"}, {"UserName", "ANN LEE"}});

    ExpectHalt(ReadSession(ConfigSetup(Lines({"GAP", "/sbbs/node3/"}))),
               "\xFE ERROR: /SBBS/NODE3/DOOR.SYS not found!");
}

TEST(ReadConfig, DropPathIsShownUpperCased) {
    sim::Setup setup = ConfigSetup(Lines({"GAP", "c:\\nowhere"}));
    ExpectHalt(ReadSession(setup), "\xFE ERROR: C:\\NOWHERE\\DOOR.SYS not found!");
}

TEST(ReadConfig, LockedRateLineAfterTheDropFile) {
    struct Case {
        const char* what;
        std::string tail;  // line 5 and after
        std::string locked;
        std::string console;
    };
    const std::vector<Case> cases = {
        {"19200", "19200\r\n", "19200", "\xFE Serial port locked at: 19200\r\n"},
        {"-1", "-1\r\n", "-1", "\xFE Serial port locked at: -1\r\n"},
        {"empty line 5, 38400 on line 6", "\r\n38400\r\n", "38400",
         "\xFE Serial port locked at: 38400\r\n"},
        {"blank line 5 and nothing after", "   \r\n", "0", ""},
        {"no line 5", "", "0", ""},
        {"0", "0\r\n", "0", ""},
        {"hex", "$4B00\r\n", "19200", "\xFE Serial port locked at: 19200\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = ReadSession(ConfigSetup(Lines({"GAP", "C:\\NODE1", "", ""}) + c.tail));
        EXPECT_TRUE(r.returned) << r.failure;
        EXPECT_EQ(r.console, c.console);
        ExpectFields(r, {{"LockedBaud", c.locked}, {"UserName", "ANN LEE"}});
    }
}

TEST(ReadConfig, NoLockedRateLineWhenTheDropFileHalts) {
    sim::Setup setup = ConfigSetup(Lines({"GAP", "C:\\NOWHERE", "", "", "19200"}));
    sim::Result r = ReadSession(setup);
    ExpectHalt(r, "\xFE ERROR: C:\\NOWHERE\\DOOR.SYS not found!");
    ExpectFields(r, {{"LockedBaud", "19200"}});
}

// Keys typed at the sysop's keyboard before the prompt appears.
std::function<void()> Typed(const std::string& keys) {
    return [keys] { sim::Keys(keys); };
}

int Count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

TEST(LocalLogon, SlashLInEitherCaseAsksForTheName) {
    const std::string config = Lines({"not a bbs", "C:\\NODE1", "three", "four", "19200"});
    for (const char* param : {"/L", "/l"}) {
        SCOPED_TRACE(param);
        sim::Result r =
            ReadSession(ConfigSetup(config, {"BECKON.CFG", param}), Typed("Sysop Sam\r"));
        EXPECT_TRUE(r.returned) << r.failure;
        EXPECT_EQ(r.console.rfind("\xFE Local Logon\r\n\xFE Please enter your name: ", 0), 0u)
            << r.console;
        EXPECT_EQ(Count(r.console, "Please enter your name: "), 1);
        // No type check, no backslash, no drop file, no locked-rate line.
        EXPECT_EQ(r.console.find("locked"), std::string::npos);
        ExpectFields(r, {{"UserName", "Sysop Sam"},
                         {"UserAlias", ""},
                         {"UserCity", ""},
                         {"UserPhone", ""},
                         {"ComPort", "0"},
                         {"BaudRate", "0"},
                         {"MinutesAllowed", "60"},
                         {"SecurityLevel", "0"},
                         {"NodeNumber", "1"},
                         {"AnsiEnabled", "1"},
                         {"DropPath", "C:\\NODE1"},
                         {"ConfigLine3", "three"},
                         {"ConfigLine4", "four"},
                         {"LockedBaud", "19200"}});
    }
}

TEST(LocalLogon, EnterAloneRepeatsThePrompt) {
    sim::Result r = ReadSession(ConfigSetup("GAP\r\n", {"BECKON.CFG", "/L"}), Typed("\r\r   \r"));
    EXPECT_TRUE(r.returned) << r.failure;
    EXPECT_EQ(Count(r.console, "\xFE Please enter your name: "), 3);
    ExpectFields(r, {{"UserName", "   "}});
}

TEST(LocalLogon, NoKeyboardEndsWithAClearMessage) {
    const std::string message =
        readers::Message("\xFE ERROR: Local logon needs a name from the local keyboard!");
    for (bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "keyboard input ends after one ENTER" : "no keyboard");
        sim::Setup setup = ConfigSetup("GAP\r\n", {"BECKON.CFG", "/L"});
        setup.keyboard = keyboard;
        sim::Result r = ReadSession(setup, [keyboard] {
            if (!keyboard) return;
            sim::Keys("\r");
            sim::EndKeyboard();
        });
        EXPECT_TRUE(r.halted) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_GE(r.console.size(), message.size());
        EXPECT_EQ(r.console.substr(r.console.size() - message.size()), message);
        // The exit chain ran: the fields were reported from the exit handler.
        ExpectFields(r, {{"UserName", ""}});
    }
}

}  // namespace
