// The real door's session log, in a file (DOORLIB_LOG): how each run ended, what a BBS's
// forkpty start leaves in it and nowhere else, the sysop's copy on a terminal of theirs,
// and a log that cannot be written, which the caller never notices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/BbsCaller.h"
#include "tests/e2e/FastClock.h"
#include "tests/e2e/FaultDoor.h"
#include "tests/e2e/SessionLogFile.h"
#include "tests/support/EndToEnd.h"

namespace {

using e2e::BbsCaller;
using e2e::SessionLogFile;
using faults::FaultDoor;
using testsupport::ChildOptions;
using testsupport::ChildProcess;
using testsupport::TempDir;

constexpr int kWaitMs = 10000;
// Three idle minutes under the fast clock take about five seconds; a loaded machine more.
constexpr int kEndingWaitMs = 30000;

const std::string kNodeFileMissing = "ERROR 2 : SFNODE.DAT FILE NOT FOUND!";
const std::string kNeedFile = "        : I NEED THIS FILE IN ORDER TO RUN...";

// A text file with line `number` (from 1) replaced.
void ReplaceLine(const TempDir& dir, const std::string& name, int number, const std::string& text) {
    std::string in = dir.Read(name);
    std::string out;
    size_t start = 0;
    for (int line = 1; start < in.size(); ++line) {
        size_t end = in.find('\n', start);
        end = end == std::string::npos ? in.size() : end + 1;
        out += line == number ? text + "\r\n" : in.substr(start, end - start);
        start = end;
    }
    dir.Write(name, out);
}

// Every way a run ends, with the caller on a socket and the sysop at a screen: the log has
// the session's start and how it ended, and a halt's message with the host's notes.
TEST(SessionLog, EachEndingIsLoggedWithItsReason) {
    const std::string who = "\"ALICE WALKER\" on fd:3 in \"- SF Beckon -\"";
    const auto nothing = [](FaultDoor&) {};
    const struct Case {
        const char* what;
        bool fastClock;
        std::function<void(const TempDir&)> beforeStart;
        bool prompt;  // the door gets to "< ENTER >", and then:
        std::function<void(FaultDoor&)> end;
        bool session;  // a start line, and a session's end line
        std::string how;
        std::vector<std::string> between;  // lines between start and end (a halt's)
    } cases[] = {
        {"the caller's key",
         false,
         nullptr,
         true,
         [](FaultDoor& d) { d.CallerSends("\r"); },
         true,
         "key",
         {}},
        {"the caller hangs up",
         false,
         nullptr,
         true,
         [](FaultDoor& d) { d.HangUp(); },
         true,
         "carrier lost",
         {}},
        {"three idle minutes", true, nullptr, true, nothing, true, "inactivity", {}},
        {"the caller's last minute",
         true,
         [](const TempDir& dir) { ReplaceLine(dir, "DOOR.SYS", 19, "1"); },
         true,
         nothing,
         true,
         "time used up",
         {}},
        {"the sysop's F9",
         false,
         nullptr,
         true,
         [](FaultDoor& d) { d.Sysop().Send(faults::kF9); },
         true,
         "F9",
         {}},
        {"SIGTERM",
         false,
         nullptr,
         true,
         [](FaultDoor& d) { d.Process().Signal(SIGTERM); },
         true,
         "signal SIGTERM",
         {}},
        {"no node file",
         false,
         [](const TempDir& dir) { unlink(dir.File("SFNODE.DAT").c_str()); },
         false,
         nothing,
         true,
         "halt: " + kNodeFileMissing + " : I NEED THIS FILE IN ORDER TO RUN...",
         {kNodeFileMissing, kNeedFile, "searched @/SFNODE.DAT (in any letter case)"}},
        {"a drop file that is no file",
         false,
         [](const TempDir& dir) {
             unlink(dir.File("DOOR.SYS").c_str());
             mkfifo(dir.File("DOOR.SYS").c_str(), 0600);
         },
         false,
         nothing,
         false,
         "",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir logs;
        SessionLogFile sessions(logs);
        FaultDoor::Options options;
        options.args = {"BECKON.CFG", "-N", "1"};
        options.env["DOORLIB_LOG"] = sessions.Path();
        if (c.fastClock) e2e::AddFastClock(options.env);
        options.beforeStart = c.beforeStart;
        FaultDoor door(options);
        const std::string folder = door.Dir().Path();
        if (c.prompt) {
            ASSERT_TRUE(door.WaitForCaller("< ENTER >")) << door.Describe();
            c.end(door);
        }
        ASSERT_TRUE(door.WaitForEnd(kEndingWaitMs)) << door.Describe();
        EXPECT_TRUE(door.EndedWithLineAndTerminalBack(0));

        std::vector<std::string> logged = sessions.Messages();
        std::vector<std::string> expected;
        if (c.session) {
            expected.push_back("node 1: start: " + who);
            for (std::string line : c.between) {
                if (size_t at = line.find('@'); at != std::string::npos)
                    line.replace(at, 1, folder);
                expected.push_back("node 1: " + line);
            }
            // The minutes on depend on the clock; the rest does not.
            std::string end = "node 1: end: " + who + " after ";
            ASSERT_EQ(logged.size(), expected.size() + 1) << sessions.Text();
            EXPECT_TRUE(logged.back().starts_with(end) && logged.back().ends_with(": " + c.how))
                << logged.back();
            logged.pop_back();
        } else {
            // Before the session: the message, the host's reason beside it, and the end.
            const std::string message = "\u25A0 ERROR opening file:  .\\DOOR.SYS!";
            expected = {"node 1: " + message,
                        "node 1: could not open " + folder + "/DOOR.SYS: not a regular file",
                        "node 1: end before the session: halt: " + message};
        }
        EXPECT_EQ(logged, expected) << sessions.Text();
    }
}

// A DOOR32.SYS that says local, as Synchronet's Standard I/O method writes it, in the
// door's folder with its node status file.
struct ForkptyNode {
    TempDir dir;
    ForkptyNode() {
        dir.Write("BECKON.CFG", "\r\nC:\\NOWHERE\r\nNight Owl\r\n\r\n0\r\n");
        std::string record(512, '\0');
        record[7] = 1;
        dir.Write("SFNODE.DAT", record);
        dir.Write("node3/DOOR32.SYS",
                  "0\n-1\n38400\nNight Owl BBS 1.0\n41\nRobin Hill\nNightingale\n30\n57\n1\n3\n");
    }
    // The door as the BBS runs it: its terminal's session leader, standard error where
    // stderrFd says (-1: the caller's terminal itself).
    ChildOptions Command(BbsCaller& caller, const std::string& log, int stderrFd) const {
        ChildOptions o;
        o.program = BECKON_BIN;
        o.args = {"BECKON.CFG", "-N", "3", "-D", dir.File("node3/DOOR32.SYS")};
        o.cwd = dir.Path();
        o.env["TERM"] = "pc3";
        o.env["DOORLIB_LOG"] = log;
        o.unset = {"DOORLIB_CONSOLE", "DOORLIB_COM1",          "DOORLIB_COM2",
                   "DOORLIB_COM3",    "DOORLIB_COM4",          "DOORLIB_CONSOLE_TERM",
                   "DOORLIB_DRIVE_C", "DOORLIB_CALLER_CHARSET"};
        caller.HandTo(o, 0, stderrFd);
        return o;
    }
};

// Everything a descriptor has to give now, without waiting.
std::string ReadAvailable(int fd) {
    std::string out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return out;
        char b[4096];
        ssize_t n = read(fd, b, sizeof b);
        if (n <= 0) return out;
        out.append(b, static_cast<size_t>(n));
    }
}

// Under a BBS's forkpty, headless: a whole session and a halt reach the log, and nothing
// of it the caller's terminal or the BBS's log pipe on standard error.
TEST(SessionLog, UnderForkptyTheLogHasItAllAndTheCallerNothingOfIt) {
    const std::string who = "\"Robin Hill\" on stdio in \"- SF Beckon -\"";
    for (bool nodeFile : {true, false}) {
        SCOPED_TRACE(nodeFile ? "a whole session" : "no node file");
        ForkptyNode node;
        if (!nodeFile) unlink(node.dir.File("SFNODE.DAT").c_str());
        TempDir logs;
        SessionLogFile sessions(logs);
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        BbsCaller caller(BbsCaller::Kind::kPty);
        ChildProcess door(node.Command(caller, sessions.Path(), pipeFds[1]));
        caller.DoorStarted();
        close(pipeFds[1]);
        if (nodeFile) {
            ASSERT_TRUE(caller.WaitForText("< ENTER >", kWaitMs, door.ExitFd()))
                << caller.Screen().Text() << door.Describe();
            caller.Send("\r");
        }
        EXPECT_TRUE(caller.WaitForExit(kWaitMs, door.ExitFd())) << door.Describe();
        ASSERT_TRUE(door.WaitForExit(kWaitMs));
        EXPECT_EQ(door.Describe(), "exit 0");
        EXPECT_EQ(ReadAvailable(pipeFds[0]), "");
        close(pipeFds[0]);

        std::vector<std::string> expected = {"node 3: start: " + who};
        if (nodeFile) {
            expected.push_back("node 3: end: " + who + " after 0 minutes: key");
        } else {
            expected.push_back("node 3: " + kNodeFileMissing);
            expected.push_back("node 3: " + kNeedFile);
            expected.push_back("node 3: searched " + node.dir.Path() +
                               "/SFNODE.DAT (in any letter case)");
            expected.push_back("node 3: end: " + who + " after 0 minutes: halt: " +
                               kNodeFileMissing + " : I NEED THIS FILE IN ORDER TO RUN...");
            // The caller sees the colour reset of the door's way out, and nothing else.
            EXPECT_EQ(caller.Received(), std::string(faults::kColourReset));
        }
        EXPECT_EQ(sessions.Messages(), expected) << sessions.Text();
        for (const char* logged : {"ERROR", "searched", "beckon", "node 3"}) {
            EXPECT_EQ(caller.Received().find(logged), std::string::npos) << logged;
        }
    }
}

// Standard error on a terminal of the sysop's (not the caller's): the messages and the
// host's notes are copied there, whether the door halted before the caller's line was
// open or after; the caller gets none of it.
TEST(SessionLog, StandardErrorOnTheSysopsTerminalGetsItsCopy) {
    const struct {
        const char* what;
        std::function<void(const TempDir&)> spoil;
        std::function<std::string(const TempDir&)> copy;  // as the terminal shows it
    } cases[] = {
        {"no node file, after the line opened",
         [](const TempDir& dir) { unlink(dir.File("SFNODE.DAT").c_str()); },
         [](const TempDir& dir) {
             return kNodeFileMissing + "\r\n" + kNeedFile + "\r\nbeckon: searched " + dir.Path() +
                    "/SFNODE.DAT (in any letter case)\r\n";
         }},
        {"no drop file, before it",
         [](const TempDir& dir) { unlink(dir.File("node3/DOOR32.SYS").c_str()); },
         [](const TempDir& dir) {
             std::string upper = dir.Path();
             for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
             return "\u25A0 ERROR: " + upper + "/NODE3/DOOR32.SYS not found!\r\nbeckon: searched " +
                    dir.Path() + "/node3/DOOR32.SYS (in any letter case)\r\n";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForkptyNode node;
        c.spoil(node.dir);
        TempDir logs;
        SessionLogFile sessions(logs);
        testsupport::PtyPair sysops;
        BbsCaller caller(BbsCaller::Kind::kPty);
        ChildProcess door(node.Command(caller, sessions.Path(), sysops.Slave()));
        caller.DoorStarted();
        sysops.CloseSlave();
        EXPECT_TRUE(caller.WaitForExit(kWaitMs, door.ExitFd())) << door.Describe();
        ASSERT_TRUE(door.WaitForExit(kWaitMs));
        EXPECT_EQ(door.Describe(), "exit 0");
        EXPECT_EQ(ReadAvailable(sysops.Master()), c.copy(node.dir));
        EXPECT_EQ(caller.Received().find("ERROR"), std::string::npos) << caller.Received();
        EXPECT_NE(sessions.Joined().find("searched"), std::string::npos) << sessions.Text();
    }
}

// A log that cannot be had (no folder, a folder, a FIFO nobody reads, a link) falls back
// without a word to the caller: they get the very bytes of a run with a working log (named
// by -LOG, over a DOORLIB_LOG that cannot be had), as soon.
TEST(SessionLog, ALogThatCannotBeWrittenChangesNothingForTheCaller) {
    TempDir logs;
    ASSERT_EQ(mkdir(logs.File("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(logs.File("fifo").c_str(), 0600), 0);
    logs.Write("real.log", "");
    ASSERT_EQ(symlink(logs.File("real.log").c_str(), logs.File("link.log").c_str()), 0);
    std::string reference;
    for (const std::string& log : {std::string(), logs.File("missing/x.log"), logs.File("folder"),
                                   logs.File("fifo"), logs.File("link.log")}) {
        SCOPED_TRACE(log);
        ForkptyNode node;
        BbsCaller caller(BbsCaller::Kind::kPty);
        ChildOptions o = node.Command(caller, log.empty() ? logs.File("missing/y.log") : log, -1);
        if (log.empty()) {
            o.args.push_back("-LOG");
            o.args.push_back(logs.File("good.log"));
        }
        ChildProcess door(o);
        caller.DoorStarted();
        ASSERT_TRUE(caller.WaitForText("< ENTER >", kWaitMs, door.ExitFd()))
            << caller.Screen().Text() << door.Describe();
        int64_t pressed = testsupport::NowMs();
        caller.Send("\r");
        EXPECT_TRUE(caller.WaitForExit(kWaitMs, door.ExitFd())) << door.Describe();
        ASSERT_TRUE(door.WaitForExit(kWaitMs));
        EXPECT_LT(testsupport::NowMs() - pressed, 2000);
        EXPECT_EQ(door.Describe(), "exit 0");
        if (reference.empty()) {
            reference = caller.Received();
            EXPECT_NE(logs.Read("good.log").find("end: "), std::string::npos);
        } else {
            EXPECT_EQ(caller.Received(), reference);
        }
    }
    EXPECT_EQ(logs.Read("real.log"), "") << "a link is never followed";
}

}  // namespace
