// The session on the caller's connection the BBS passed, and on a sysop's line that is a
// caller's connection or the caller's terminal the door runs on while the drop file says
// local.
#include <gtest/gtest.h>

#include "tests/doorlib/session/DropFixtures.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::Lines;

struct LocalDropFile {
    const char* what;
    const char* keyword;
    const char* file;
    std::string contents;
    const char* rateAfter;  // on a line that reaches a caller
};

// Drop files that leave a session local, by port 0 or by rate 0.
std::vector<LocalDropFile> LocalDropFiles() {
    return {
        {"DOOR.SYS COM0:", "GAP", "DOOR.SYS", Lines(readers::kDoorSysLines, {{1, "COM0:"}}),
         "38400"},
        {"DOOR.SYS COM1: at rate 0", "GAP", "DOOR.SYS",
         Lines(readers::kDoorSysLines, {{1, "COM1:"}, {2, "0"}}), "38400"},
        {"DORINFO1.DEF COM0 at 2400", "RBBS", "DORINFO1.DEF",
         Lines(readers::kDorinfoLines, {{4, "COM0"}}), "2400"},
        {"CALLINFO.BBS rate code 5", "WC", "CALLINFO.BBS",
         Lines(readers::kCallinfoLines, {{2, "5"}, {29, "COM1"}}), "38400"},
        {"DOOR32.SYS comm type 0", "DOOR32", "DOOR32.SYS", Lines(readers::kDoor32Lines, {{1, "0"}}),
         "38400"},
    };
}

TEST(PassedLine, LocalDropFileOnASysopLineThatReachesACallerIsRemote) {
    for (const LocalDropFile& d : LocalDropFiles()) {
        SCOPED_TRACE(d.what);
        sim::Setup setup = readers::DropSetup(d.keyword, d.file, d.contents);
        setup.sysopLine = true;
        setup.lineReachesCaller = true;
        sim::Result r = readers::ReadSession(setup);
        readers::ExpectQuietReturn(r);
        readers::ExpectFields(r, {{"ComPort", "1"}, {"BaudRate", d.rateAfter}});
    }
}

// Under a BBS's forkpty the door's terminal is the caller's: a session the drop file made
// local goes there, on the port it names (COM1 where it names none).
TEST(PassedLine, LocalDropFileOnTheCallersTerminalIsRemoteThere) {
    struct OnTerminal {
        LocalDropFile file;
        const char* port;
    };
    std::vector<OnTerminal> cases;
    for (const LocalDropFile& d : LocalDropFiles()) cases.push_back({d, "1"});
    cases.push_back({{"DOOR.SYS COM2: at rate 0", "GAP", "DOOR.SYS",
                      Lines(readers::kDoorSysLines, {{1, "COM2:"}, {2, "0"}}), "38400"},
                     "2"});
    for (const OnTerminal& c : cases) {
        const LocalDropFile& d = c.file;
        SCOPED_TRACE(d.what);
        sim::Setup setup = readers::DropSetup(d.keyword, d.file, d.contents);
        setup.callersTerminal = true;
        sim::Result r = readers::ReadSession(setup);
        readers::ExpectQuietReturn(r);
        readers::ExpectFields(r, {{"CallersTerminal", std::string("on COM") + c.port},
                                  {"ComPort", c.port},
                                  {"BaudRate", d.rateAfter}});
    }
}

// A device the sysop chose may have nobody on it; the drop file's word stands, as does
// every local session where the sysop chose nothing and the door is not on a caller's
// terminal.
TEST(PassedLine, LocalDropFileStaysLocalOtherwise) {
    const struct {
        const char* what;
        bool sysopLine;
        bool callersTerminal;
    } setUps[] = {
        {"no setting", false, false},
        {"a device", true, false},
        {"a device, on the caller's terminal", true, true},
    };
    for (const auto& s : setUps) {
        for (const LocalDropFile& d : LocalDropFiles()) {
            SCOPED_TRACE(std::string(d.what) + ", " + s.what);
            sim::Setup setup = readers::DropSetup(d.keyword, d.file, d.contents);
            setup.sysopLine = s.sysopLine;
            setup.callersTerminal = s.callersTerminal;
            sim::Result r = readers::ReadSession(setup);
            readers::ExpectQuietReturn(r);
            bool local = r.Value("ComPort") == "0" || r.Value("BaudRate") == "0";
            EXPECT_TRUE(local) << r.Value("ComPort") << " " << r.Value("BaudRate");
            EXPECT_FALSE(r.Reported("CallersTerminal"));
        }
    }
}

// A remote session is not moved: the port the drop file names keeps its rate, and its line.
TEST(PassedLine, RemoteDropFileKeepsItsPortAndRate) {
    for (bool callersTerminal : {false, true}) {
        SCOPED_TRACE(callersTerminal ? "on the caller's terminal" : "a caller's line");
        sim::Setup setup = readers::DropSetup("WC", "CALLINFO.BBS", Lines(readers::kCallinfoLines));
        setup.sysopLine = !callersTerminal;
        setup.lineReachesCaller = !callersTerminal;
        setup.callersTerminal = callersTerminal;
        setup.callerPort = 2;
        sim::Result r = readers::ReadSession(setup);
        readers::ExpectQuietReturn(r);
        readers::ExpectFields(r, {{"ComPort", "2"}, {"BaudRate", "9600"}});
        EXPECT_FALSE(r.Reported("CallersTerminal"));
    }
}

// The local logon is the sysop's own session whatever the lines are.
TEST(PassedLine, LocalLogonIsNeverMoved) {
    sim::Setup setup;
    setup.args = {"BECKON.CFG", "/L"};
    setup.files["BECKON.CFG"] = Lines({"GAP", ".", "", "", "0"});
    setup.sysopLine = true;
    setup.lineReachesCaller = true;
    setup.callersTerminal = true;
    sim::Result r = readers::ReadSession(setup, [] { sim::Keys("Pat\r"); });
    EXPECT_TRUE(r.returned) << r.failure;
    readers::ExpectFields(r, {{"ComPort", "0"}, {"BaudRate", "0"}, {"UserName", "Pat"}});
}

}  // namespace
