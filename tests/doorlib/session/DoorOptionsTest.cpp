// The command line's drop-file, node and socket options, and the drop file they choose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorlib/session/DoorOptions.h"
#include "platform/sim/Sim.h"
#include "tests/doorlib/session/DropFixtures.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::ExpectFields;
using readers::ExpectHalt;
using readers::ExpectQuietReturn;
using readers::Lines;
using readers::ReadSession;

// Line 2 names a folder with no drop file in it: only the options can find one.
sim::Setup OptionsSetup(const std::string& keyword, std::vector<std::string> args) {
    sim::Setup setup;
    setup.args = {"BECKON.CFG"};
    setup.args.insert(setup.args.end(), args.begin(), args.end());
    setup.files["BECKON.CFG"] = Lines({keyword, "C:\\ELSEWHERE", "", "", "0"});
    setup.files["ELSEWHERE/.keep"] = "";
    setup.files["SBBS/NODE3/DOOR.SYS"] = Lines(readers::kDoorSysLines);
    setup.files["SBBS/NODE3/door32.sys"] = Lines(readers::kDoor32Lines);
    setup.files["SBBS/NODE3/DORINFO3.DEF"] = Lines(readers::kDorinfoLines, {{7, "NODE"}});
    setup.files["SBBS/NODE2/DORINFO1.DEF"] = Lines(readers::kDorinfoLines, {{7, "FIRST"}});
    return setup;
}

struct OptionCase {
    const char* what;
    std::string keyword;
    std::vector<std::string> args;
    readers::Fields fields;
    std::string message;  // empty: a quiet return
};

void RunOptionCases(const std::vector<OptionCase>& cases) {
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = ReadSession(OptionsSetup(c.keyword, c.args));
        if (c.message.empty()) {
            ExpectQuietReturn(r);
        } else {
            ExpectHalt(r, c.message);
        }
        ExpectFields(r, c.fields);
    }
}

TEST(DoorOptions, DropFileOrItsFolder) {
    RunOptionCases({
        {"the file",
         "GAP",
         {"-D", "SBBS/NODE3/DOOR.SYS"},
         {{"DropPath", "SBBS/NODE3/"}, {"UserName", "ALICE WALKER"}},
         ""},
        {"the folder with its separator",
         "GAP",
         {"-D", "/SBBS/NODE3/"},
         {{"DropPath", "/SBBS/NODE3/"}, {"UserName", "ALICE WALKER"}},
         ""},
        {"the folder without one",
         "GAP",
         {"-D", "sbbs/node3"},
         {{"DropPath", "sbbs/node3/"}, {"UserName", "ALICE WALKER"}},
         ""},
        {"a DOS folder",
         "GAP",
         {"-DROPFILE", "C:\\SBBS\\NODE3"},
         {{"DropPath", "C:\\SBBS\\NODE3\\"}, {"UserName", "ALICE WALKER"}},
         ""},
        {"the file's own name, in its case",
         "DOOR32",
         {"-dropfile", "sbbs/node3/door32.sys"},
         {{"UserName", "Robin Hill"}},
         ""},
        {"after the IRQ",
         "GAP",
         {"5", "-d", "SBBS/NODE3/DOOR.SYS"},
         {{"UserName", "ALICE WALKER"}},
         ""},
    });
}

TEST(DoorOptions, MissingFileOrFolderIsTheMissingFileMessage) {
    RunOptionCases({
        {"a file that is not there",
         "GAP",
         {"-D", "/sbbs/node9/door.sys"},
         {},
         "\xFE ERROR: /SBBS/NODE9/DOOR.SYS not found!"},
        {"a folder that is not there",
         "GAP",
         {"-D", "/sbbs/node9"},
         {},
         "\xFE ERROR: /SBBS/NODE9/DOOR.SYS not found!"},
        {"a folder without the type's file",
         "DOOR32",
         {"-D", "SBBS/NODE2/"},
         {},
         "\xFE ERROR: SBBS/NODE2/DOOR32.SYS not found!"},
        {"the file's read error names it",
         "GAP",
         {"-D", "SBBS/NODE3/DORINFO3.DEF"},
         {},
         "\xFE ERROR: Could not read from file: SBBS/NODE3/DORINFO3.DEF"},
    });
}

// Line 1 says the type; where it is empty, the name of the drop file says it.
TEST(DoorOptions, TypeFromTheDropFilesName) {
    RunOptionCases({
        {"DOOR32.SYS", "", {"-D", "SBBS/NODE3/door32.sys"}, {{"UserAlias", "Nightingale"}}, ""},
        {"DOOR.SYS", "", {"-D", "SBBS/NODE3/DOOR.SYS"}, {{"UserAlias", "Ali"}}, ""},
        {"DORINFOn.DEF", "", {"-D", "SBBS/NODE3/DORINFO3.DEF"}, {{"UserName", "NODE SMITH"}}, ""},
        {"a name of no type",
         "",
         {"-D", "SBBS/NODE3/DROP.TXT"},
         {},
         "\xFE ERROR: -D names SBBS/NODE3/DROP.TXT/, which is neither a drop file nor a "
         "folder!"},
    });
}

// Line 1 empty and -D a folder: the one drop file there says the type; none or several
// are named in the message, not line 1.
TEST(DoorOptions, TypeFromTheOneDropFileInTheFolder) {
    RunOptionCases({
        {"DORINFO1.DEF alone", "", {"-D", "SBBS/NODE2"}, {{"UserName", "FIRST SMITH"}}, ""},
        {"DORINFOn.DEF of the node",
         "",
         {"-D", "SBBS/NODE2/", "-N", "2"},
         {{"UserName", "FIRST SMITH"}, {"NodeNumber", "2"}},
         ""},
        {"none",
         "",
         {"-D", "ELSEWHERE"},
         {},
         "\xFE ERROR: -D names the folder ELSEWHERE/, which holds no drop file: name the "
         "file, or its BBS type on line 1 of the configuration file!"},
        {"several",
         "",
         {"-D", "SBBS/NODE3"},
         {},
         "\xFE ERROR: -D names the folder SBBS/NODE3/, which holds DOOR.SYS, DOOR32.SYS: name "
         "one, or its BBS type on line 1 of the configuration file!"},
        {"a type on line 1 still chooses",
         "DOOR32",
         {"-D", "SBBS/NODE3"},
         {{"UserName", "Robin Hill"}},
         ""},
    });
}

TEST(DoorOptions, NodeNamesItsDorinfoAndIsTheNodeNumber) {
    RunOptionCases({
        {"DORINFO3.DEF for node 3",
         "RBBS",
         {"-N", "3", "-D", "SBBS/NODE3"},
         {{"UserName", "NODE SMITH"}, {"NodeNumber", "3"}},
         ""},
        {"DORINFO1.DEF when it is the only one",
         "RBBS",
         {"-NODE", "2", "-D", "SBBS/NODE2"},
         {{"UserName", "FIRST SMITH"}, {"NodeNumber", "2"}},
         ""},
        {"neither: the node's file is missing",
         "RBBS",
         {"-n", "4", "-D", "SBBS/NODE3/"},
         {},
         "\xFE ERROR: SBBS/NODE3/DORINFO4.DEF not found!"},
        {"over the drop file's node",
         "DOOR32",
         {"-D", "SBBS/NODE3", "-N", "12"},
         {{"NodeNumber", "12"}},
         ""},
    });
}

TEST(DoorOptions, SocketIsTheCallersConnection) {
    RunOptionCases({
        {"over the port of DOOR.SYS",
         "GAP",
         {"-D", "SBBS/NODE3", "-S", "6"},
         {{"ComPort", "1"}, {"BaudRate", "19200"}, {"PassedLine", "socket 6 on COM1"}},
         ""},
        {"over the drop file's handle",
         "DOOR32",
         {"-SOCKET", "9", "-D", "SBBS/NODE3"},
         {{"PassedLine", "socket 9 on COM1"}},
         ""},
    });
}

TEST(DoorOptions, OptionWithoutItsValue) {
    RunOptionCases({
        {"-D last", "GAP", {"-D"}, {}, "\xFE ERROR: -D needs a drop file or its folder!"},
        {"-N last",
         "GAP",
         {"-D", "SBBS/NODE3", "-NODE"},
         {},
         "\xFE ERROR: -NODE needs a node number!"},
        {"-N not a number", "GAP", {"-n", "three"}, {}, "\xFE ERROR: -n needs a node number!"},
        {"-N negative", "GAP", {"-N", "-1"}, {}, "\xFE ERROR: -N needs a node number!"},
        {"-N above 16 bits", "GAP", {"-N", "32768"}, {}, "\xFE ERROR: -N needs a node number!"},
        {"-S not a number", "GAP", {"-S", "%H"}, {}, "\xFE ERROR: -S needs a socket handle!"},
    });
}

// Parameter 2 keeps its meaning, and words the door does not know are passed over.
TEST(DoorOptions, LocalLogonAndOtherWordsAsBefore) {
    sim::Result logon =
        ReadSession(OptionsSetup("GAP", {"/L", "-N", "bad"}), [] { sim::Keys("Pat\r"); });
    EXPECT_TRUE(logon.returned) << logon.failure;
    ExpectFields(logon, {{"UserName", "Pat"}, {"NodeNumber", "1"}});

    sim::Setup other = OptionsSetup("GAP", {"-X", "-D", "SBBS/NODE3", "extra"});
    sim::Result r = ReadSession(other);
    ExpectQuietReturn(r);
    ExpectFields(r, {{"UserName", "ALICE WALKER"}});
}

// The one reading gives the host its part: parameter 2's local logon or IRQ, the node, and
// -CHARSET and -LOG as typed, each option taking the word after it whatever that is.
TEST(DoorOptions, TheHostsPartAsTheDoorReadsIt) {
    using pc::OptionValue;
    const OptionValue none;
    const auto given = [](const char* name, const char* value) {
        return OptionValue{true, name, value != nullptr, value != nullptr ? value : ""};
    };
    const struct {
        std::vector<std::string> args;  // after the program's name
        bool localLogon;
        int irq, node;
        OptionValue charset, log;
    } cases[] = {
        {{"BECKON.CFG"}, false, 0, -1, none, none},
        {{"BECKON.CFG", "/l", "-charset", "utf-8"}, true, 0, -1, given("-charset", "utf-8"), none},
        {{"BECKON.CFG", "5"}, false, 5, -1, none, none},
        {{"BECKON.CFG", "$F"}, false, 15, -1, none, none},
        {{"BECKON.CFG", "16"}, false, 0, -1, none, none},
        {{"BECKON.CFG", "0"}, false, 0, -1, none, none},
        {{"BECKON.CFG", "-N", "7", "-LOG", "none"}, false, 0, 7, none, given("-LOG", "none")},
        {{"BECKON.CFG", "-Log", "/a", "-LOG", "/b"}, false, 0, -1, none, given("-LOG", "/b")},
        {{"BECKON.CFG", "-CHARSET"}, false, 0, -1, given("-CHARSET", nullptr), none},
        {{"BECKON.CFG", "-D", "-CHARSET", "auto"}, false, 0, -1, none, none},
        {{"BECKON.CFG", "-CHARSET", "-D", "x"}, false, 0, -1, given("-CHARSET", "-D"), none},
        {{"BECKON.CFG", "-N", "3", "-N", "x"}, false, 0, -1, none, none},
        {{"-CHARSET", "utf-8"}, false, 0, -1, none, none},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> args = {"beckon"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const pc::CommandLineSettings s = ReadCommandLine(args).backEnds;
        EXPECT_EQ(s.localLogon, c.localLogon);
        EXPECT_EQ(s.irq, c.irq);
        EXPECT_EQ(s.node, c.node);
        for (const auto& [got, want] : {std::pair{s.callerCharset, c.charset}, {s.log, c.log}}) {
            EXPECT_EQ(got.given, want.given);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.hasValue, want.hasValue);
            EXPECT_EQ(got.value, want.value);
        }
    }
}

}  // namespace
