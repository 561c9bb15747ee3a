// The real door started as a BBS starts it: one command line, the drop file in the node's
// folder, no DOORLIB_* setting but the session log's file, and the test holding the
// caller's connection as the BBS process does. The drop file names the connection; the
// caller sees the box and nothing else, ends the door with ENTER, or hangs up; the log says
// so, and the BBS's log pipe on standard error gets nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/BbsCaller.h"
#include "tests/e2e/SessionLogFile.h"
#include "tests/support/Clock.h"
#include "tests/support/EndToEnd.h"

namespace {

using e2e::BbsCaller;
using e2e::SessionLogFile;
using testsupport::ChildOptions;
using testsupport::ChildProcess;
using testsupport::TempDir;
using testsupport::TerminalProgram;

constexpr int kWaitMs = 10000;  // generous for a loaded CI machine; the waits end early

std::string NodeFile(int byte7) {
    std::string record(512, '\0');
    record[7] = static_cast<char>(byte7);
    return record;
}

// A DOOR32.SYS with LF line ends, as Linux BBSes write it.
std::string Door32Sys(int type, int handle, int rate) {
    return std::to_string(type) + "\n" + std::to_string(handle) + "\n" + std::to_string(rate) +
           "\nNight Owl BBS 1.0\n41\nRobin Hill\nNightingale\n30\n57\n1\n3\n";
}

// A DOOR.SYS of 38 lines whose first names the port.
std::string DoorSys(const std::string& port) {
    std::vector<std::string> lines(38, "");
    lines[0] = port;
    lines[1] = "38400";
    lines[3] = "3";
    lines[9] = "Robin Hill";
    lines[14] = "30";
    lines[18] = "57";
    lines[19] = "GR";
    lines[35] = "Nightingale";
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// The door's folder (configuration and SFNODE.DAT) with the node's folder inside it.
struct Node {
    TempDir dir;
    Node(const std::string& type, const std::string& dropName, const std::string& drop) {
        dir.Write("BECKON.CFG", type + "\r\nC:\\NOWHERE\r\nNight Owl\r\n\r\n0\r\n");
        dir.Write("SFNODE.DAT", NodeFile(1));
        dir.Write("node3/" + dropName, drop);
    }
    // Every file's bytes, to see that the door wrote none.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
            if (!e.is_regular_file()) continue;
            std::string name = std::filesystem::relative(e.path(), dir.Path()).string();
            files[name] = dir.Read(name);
        }
        return files;
    }
};

// The door as the BBS runs it: in its folder, with the options after the configuration
// file, and nothing of the test's DOORLIB_* settings.
ChildOptions DoorCommand(const Node& node, std::vector<std::string> options) {
    ChildOptions o;
    o.program = BECKON_BIN;
    o.args = {"BECKON.CFG"};
    o.args.insert(o.args.end(), options.begin(), options.end());
    o.cwd = node.dir.Path();
    o.env["TERM"] = "pc3";  // the caller's terminal, as Synchronet sets it
    o.unset = {"DOORLIB_CONSOLE", "DOORLIB_COM1",           "DOORLIB_COM2",
               "DOORLIB_COM3",    "DOORLIB_COM4",           "DOORLIB_CONSOLE_TERM",
               "DOORLIB_DRIVE_C", "DOORLIB_CALLER_CHARSET", "COMSPEC"};
    return o;
}

// A pipe the BBS reads the door's standard error from, for its log.
struct LogPipe {
    int fds[2] = {-1, -1};
    LogPipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
    ~LogPipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    void DoorStarted() {
        close(fds[1]);
        fds[1] = -1;
    }
    // What the door wrote there, once it has ended.
    std::string Read() {
        std::string out;
        char b[512];
        ssize_t n;
        while ((n = read(fds[0], b, sizeof b)) > 0) out.append(b, static_cast<size_t>(n));
        return out;
    }
};

struct Launch {
    const char* what;
    BbsCaller::Kind kind;
    std::string type;      // the configuration's line 1
    std::string dropName;  // in node3/
    std::string drop;
    std::vector<std::string> options;      // "%f" the drop file, "%n" the node's folder
    int handle;                            // where the connection is passed; 0 standard I/O
    std::vector<std::string> telnetFirst;  // what a telnet client negotiates first
    std::vector<std::string> answers;      // the door's answers to it, and nothing more
    std::string line;                      // the caller's line as the session log names it
};

std::vector<Launch> Launches() {
    return {
        {"DOOR32.SYS type 2 on a telnet socket",
         BbsCaller::Kind::kTelnetSocket,
         "DOOR32",
         "DOOR32.SYS",
         Door32Sys(2, 5, 38400),
         {"-D", "%f"},
         5,
         // DO SGA, WILL TTYPE
         {"\xFF\xFD\x03", "\xFF\xFB\x18"},
         // WILL SGA, DONT TTYPE
         {"\xFF\xFB\x03", "\xFF\xFE\x18"},
         "fd:5"},
        {"DOOR32.SYS type 2 on a raw socket",
         BbsCaller::Kind::kRawSocket,
         "DOOR32",
         "door32.sys",
         Door32Sys(2, 7, 0),
         {"-N", "3", "-D", "%n"},
         7,
         {},
         {},
         "fd:7"},
        {"DOOR32.SYS type 1 on a pseudo-terminal",
         BbsCaller::Kind::kPty,
         "DOOR32",
         "DOOR32.SYS",
         Door32Sys(1, 6, 38400),
         {"-D", "%n/"},
         6,
         {},
         {},
         "fd:6"},
        {"DOOR.SYS COM0:STDIO on a pseudo-terminal",
         BbsCaller::Kind::kPty,
         "GAP",
         "DOOR.SYS",
         DoorSys("COM0:STDIO"),
         {"-D", "%n"},
         0,
         {},
         {},
         "stdio"},
        {"DOOR.SYS COM0:STDIO on pipes",
         BbsCaller::Kind::kPipes,
         "",
         "DOOR.SYS",
         DoorSys("COM0:STDIO"),
         {"-D", "%f"},
         0,
         {},
         {},
         "stdio"},
        {"DOOR.SYS COM0:SOCKET5",
         BbsCaller::Kind::kRawSocket,
         "GAP",
         "DOOR.SYS",
         DoorSys("COM0:SOCKET5"),
         {"-D", "%n"},
         5,
         {},
         {},
         "fd:5"},
    };
}

std::vector<std::string> Substituted(const Node& node, const Launch& l) {
    std::vector<std::string> out;
    for (const std::string& option : l.options) {
        if (option == "%f") {
            out.push_back(node.dir.File("node3/" + l.dropName));
        } else if (option.rfind("%n", 0) == 0) {
            out.push_back(node.dir.File("node3") + option.substr(2));
        } else {
            out.push_back(option);
        }
    }
    return out;
}

// The box, and nothing else on the caller's screen.
void ExpectOnlyTheBox(testsupport::VirtualTerminal& s) {
    const std::string margin(18, ' ');
    EXPECT_EQ(s.Row(4), margin + "Hi Robin,");
    EXPECT_EQ(s.Row(7), margin + "\u2502       Your Sysop Is Available         \u2502");
    EXPECT_EQ(s.Row(8), margin + "\u2502               For Chat!               \u2502");
    EXPECT_EQ(s.Row(14), "< ENTER >");
    for (int row : {1, 2, 3, 15, 16, 20, 23, 24, 25}) EXPECT_EQ(s.Row(row), "") << row;
    EXPECT_EQ(s.CellAt(27, 7).PcForeground(), 15);
    EXPECT_EQ(s.CellAt(41, 7).PcForeground(), 10);
}

// One run of a launch; ends with ENTER, or with the caller hanging up. Gives what the
// caller received.
std::string RunLaunch(const Launch& l, bool hangUp) {
    Node node(l.type, l.dropName, l.drop);
    std::map<std::string, std::string> before = node.Files();
    BbsCaller caller(l.kind);
    for (const std::string& negotiation : l.telnetFirst) caller.Send(negotiation);
    LogPipe log;
    TempDir logs;
    SessionLogFile sessions(logs);
    ChildOptions o = DoorCommand(node, Substituted(node, l));
    o.env["DOORLIB_LOG"] = sessions.Path();
    caller.HandTo(o, l.handle, log.fds[1]);
    ChildProcess door(o);
    caller.DoorStarted();
    log.DoorStarted();

    EXPECT_TRUE(caller.WaitForText("< ENTER >", kWaitMs, door.ExitFd()))
        << caller.Screen().Text() << door.Describe() << "\n"
        << log.Read();
    ExpectOnlyTheBox(caller.Screen());
    EXPECT_EQ(caller.TelnetCommands(), l.answers);
    if (l.kind != BbsCaller::Kind::kTelnetSocket) {
        EXPECT_EQ(caller.Received().find('\xFF'), std::string::npos) << "no telnet on a raw line";
    }
    EXPECT_FALSE(door.Poll()) << door.Describe();

    if (hangUp) {
        caller.HangUp();
    } else {
        caller.Send(l.kind == BbsCaller::Kind::kTelnetSocket ? "\r\n" : "\r");
    }
    EXPECT_TRUE(caller.WaitForExit(kWaitMs, door.ExitFd())) << door.Describe();
    EXPECT_TRUE(door.WaitForExit(kWaitMs));
    EXPECT_EQ(door.Describe(), "exit 0");
    if (!hangUp) {
        // The door's end: two empty lines, the clear, the colour reset.
        EXPECT_EQ(caller.Screen().Row(4), "") << caller.Screen().Text();
    }
    EXPECT_EQ(node.Files(), before) << "the door writes no file";
    EXPECT_EQ(log.Read(), "") << "nothing on standard error: the session log has it";
    const std::string who = "\"Robin Hill\" on " + l.line + " in \"- SF Beckon -\"";
    std::vector<std::string> logged = sessions.Messages();
    // A pseudo-terminal's hang-up also sends its session leader SIGHUP, which may come
    // first.
    std::string how = hangUp ? "carrier lost" : "key";
    if (hangUp && l.kind == BbsCaller::Kind::kPty && logged.size() == 2 &&
        logged[1].ends_with("signal SIGHUP")) {
        how = "signal SIGHUP";
    }
    EXPECT_EQ(logged,
              (std::vector<std::string>{"node 3: start: " + who,
                                        "node 3: end: " + who + " after 0 minutes: " + how}));
    return caller.Received();
}

TEST(BbsLaunch, TheDropFileNamesTheCallersLine) {
    for (const Launch& l : Launches()) {
        for (bool hangUp : {false, true}) {
            SCOPED_TRACE(std::string(l.what) + (hangUp ? ", hang-up" : ", ENTER"));
            RunLaunch(l, hangUp);
        }
    }
}

// Under a BBS's forkpty, standard error may be the caller's pseudo-terminal itself: the
// caller's bytes are exactly those of the same session on a socket.
TEST(BbsLaunch, UnderForkptyTheCallerGetsExactlyTheSession) {
    Launch socket = Launches()[5];  // DOOR.SYS COM0:SOCKET5
    Launch pty = Launches()[3];     // DOOR.SYS COM0:STDIO on a pseudo-terminal
    std::string onSocket = RunLaunch(socket, false);

    Node node(pty.type, pty.dropName, pty.drop);
    BbsCaller caller(pty.kind);
    ChildOptions o = DoorCommand(node, Substituted(node, pty));
    caller.HandTo(o, 0, -1);  // standard error on the caller's terminal too
    ChildProcess door(o);
    caller.DoorStarted();
    ASSERT_TRUE(caller.WaitForText("< ENTER >", kWaitMs, door.ExitFd()))
        << caller.Screen().Text() << door.Describe();
    caller.Send("\r");
    EXPECT_TRUE(caller.WaitForExit(kWaitMs, door.ExitFd())) << door.Describe();
    EXPECT_TRUE(door.WaitForExit(kWaitMs));
    EXPECT_EQ(door.Describe(), "exit 0");
    EXPECT_EQ(caller.Received(), onSocket);
}

// A line the drop file names that cannot be had is refused before the session: the session
// log gets the reason, the caller and the BBS's log pipe nothing.
TEST(BbsLaunch, AHandleThatIsNoCallersLineIsRefusedInTheLog) {
    const struct {
        const char* what;
        std::string drop;
        const char* reason;
    } cases[] = {
        {"no such descriptor", Door32Sys(2, 9, 38400), "line 'fd:9': Bad file descriptor"},
        {"the caller's socket as a terminal", Door32Sys(1, 5, 38400),
         "line 'fd:5': not a serial device or terminal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Node node("DOOR32", "DOOR32.SYS", c.drop);
        BbsCaller caller(BbsCaller::Kind::kRawSocket);
        LogPipe log;
        SessionLogFile sessions(node.dir, "node3/session.log");
        ChildOptions o = DoorCommand(node, {"-N", "3", "-D", node.dir.File("node3")});
        o.env["DOORLIB_LOG"] = sessions.Path();
        caller.HandTo(o, 5, log.fds[1]);
        ChildProcess door(o);
        caller.DoorStarted();
        log.DoorStarted();
        EXPECT_TRUE(caller.WaitForExit(kWaitMs, door.ExitFd()));
        EXPECT_TRUE(door.WaitForExit(kWaitMs));
        EXPECT_EQ(door.Describe(), "exit 0");
        EXPECT_EQ(caller.Received(), "");
        EXPECT_EQ(log.Read(), "");
        std::string message = "\u25A0 ERROR: Unable to open COM1 " + std::string(c.reason);
        EXPECT_EQ(sessions.Messages(),
                  (std::vector<std::string>{"node 3: " + message,
                                            "node 3: end before the session: halt: " + message}));
    }
}

// The guide's configuration leaves line 1 empty; -D then may name the node's folder, whose
// one drop file says the type. Two there, and the message names -D and both, not line 1.
TEST(BbsLaunch, ADropFolderWithLineOneEmptyHasItsOneDropFileRead) {
    const struct {
        const char* what;
        bool second;  // a DOOR.SYS beside the DOOR32.SYS
    } cases[] = {{"one drop file", false}, {"two drop files", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Node node("", "DOOR32.SYS", Door32Sys(2, 5, 38400));
        if (c.second) node.dir.Write("node3/DOOR.SYS", DoorSys("COM1:"));
        BbsCaller caller(BbsCaller::Kind::kRawSocket);
        LogPipe log;
        TempDir logs;
        SessionLogFile sessions(logs);
        ChildOptions o = DoorCommand(node, {"-N", "3", "-D", node.dir.File("node3")});
        o.env["DOORLIB_LOG"] = sessions.Path();
        caller.HandTo(o, 5, log.fds[1]);
        ChildProcess door(o);
        caller.DoorStarted();
        log.DoorStarted();
        if (!c.second) {
            ASSERT_TRUE(caller.WaitForText("< ENTER >", kWaitMs, door.ExitFd()))
                << caller.Screen().Text() << door.Describe();
            caller.Send("\r");
        }
        EXPECT_TRUE(caller.WaitForExit(kWaitMs, door.ExitFd()));
        EXPECT_TRUE(door.WaitForExit(kWaitMs));
        EXPECT_EQ(door.Describe(), "exit 0");
        EXPECT_EQ(log.Read(), "");
        std::vector<std::string> logged = sessions.Messages();
        ASSERT_FALSE(logged.empty());
        if (c.second) {
            EXPECT_EQ(caller.Received(), "");
            const std::string message = "\u25A0 ERROR: -D names the folder " +
                                        node.dir.File("node3") +
                                        "/, which holds DOOR.SYS, DOOR32.SYS: name one, or its "
                                        "BBS type on line 1 of the configuration file!";
            EXPECT_EQ(logged, (std::vector<std::string>{
                                  "node 3: " + message,
                                  "node 3: end before the session: halt: " + message}));
        } else {
            EXPECT_EQ(logged.back().rfind("node 3: end: \"Robin Hill\"", 0), 0u) << logged.back();
        }
    }
}

// A drop file that says local with no terminal for a sysop, where the door's terminal is
// not a BBS's forkpty: nobody could press a key, so the door ends at once, and the session
// log says why (ENiGMA's entry without DOORLIB_COM1=stdio).
TEST(BbsLaunch, ALocalDropFileWithoutASysopKeyboardEndsAtOnce) {
    const struct {
        const char* what;
        BbsCaller::Kind kind;
        std::map<std::string, std::string> env;
    } cases[] = {
        {"on pipes, no terminal", BbsCaller::Kind::kPipes, {}},
        {"a shell's job on a terminal, no sysop screen",
         BbsCaller::Kind::kPty,
         {{"DOORLIB_CONSOLE", "none"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Node node("", "DOOR32.SYS", Door32Sys(0, -1, 38400));
        BbsCaller caller(c.kind);
        LogPipe log;
        TempDir logs;
        SessionLogFile sessions(logs);
        ChildOptions o = DoorCommand(node, {"-D", node.dir.File("node3/DOOR32.SYS")});
        for (const auto& [name, value] : c.env) o.env[name] = value;
        o.env["DOORLIB_LOG"] = sessions.Path();
        caller.HandTo(o, 0, log.fds[1]);
        o.sessionLeader = false;
        ChildProcess door(o);
        caller.DoorStarted();
        log.DoorStarted();
        EXPECT_TRUE(caller.WaitForExit(kWaitMs, door.ExitFd()));
        if (!door.WaitForExit(kWaitMs)) door.Kill();
        EXPECT_EQ(door.Describe(), "exit 0");
        EXPECT_EQ(caller.Received(), "");
        EXPECT_EQ(log.Read(), "");
        const std::string message = "\u25A0 ERROR: Local session needs the local keyboard!";
        EXPECT_EQ(sessions.Messages(),
                  (std::vector<std::string>{message, "end before the session: halt: " + message}));
    }
}

// Under a BBS's forkpty a drop file that names a port keeps it: the caller is on that port's
// line, and the BBS's terminal gets nothing, neither the sysop's screen nor a message.
TEST(BbsLaunch, UnderForkptyADropFilesPortKeepsItsLine) {
    Node node("GAP", "DOOR.SYS", DoorSys("COM1:"));
    testsupport::TerminalSession port(25, 80);
    BbsCaller terminal(BbsCaller::Kind::kPty);
    ChildOptions o = DoorCommand(node, {"-D", node.dir.File("node3")});
    o.env["DOORLIB_COM1"] = port.Pty().SlavePath();  // a device, as a modem's port is
    terminal.HandTo(o, 0, -1);
    ChildProcess door(o);
    terminal.DoorStarted();
    port.AlsoWatch(door.ExitFd());
    ASSERT_TRUE(port.WaitForText("< ENTER >", kWaitMs)) << port.Screen().Text() << door.Describe();
    EXPECT_TRUE(port.Screen().Contains("Your Sysop Is Available")) << port.Screen().Text();
    port.Send("\r");
    EXPECT_TRUE(port.WaitFor([&] { return door.Poll(); }, kWaitMs)) << door.Describe();
    if (!door.WaitForExit(kWaitMs)) door.Kill();
    EXPECT_EQ(door.Describe(), "exit 0");
    terminal.Drain();
    EXPECT_EQ(terminal.Received(), "");
}

// Waits until the file is there, the door has ended or the time is up.
bool WaitForFile(const std::string& path, int exitFd) {
    int64_t deadline = testsupport::NowMs() + kWaitMs;
    struct stat st {};
    while (stat(path.c_str(), &st) != 0) {
        if (testsupport::NowMs() >= deadline) return false;
        pollfd exit{exitFd, POLLIN, 0};
        if (poll(&exit, 1, 10) > 0) return stat(path.c_str(), &st) == 0;
    }
    return true;
}

// As Synchronet's Standard I/O method starts a native door: the door leads the session of
// a pseudo-terminal the BBS holds (forkpty), DOOR32.SYS says local (comm type 0, handle
// -1), TERM names the caller's terminal. That terminal is the caller's: they get the
// session and nothing of the sysop's screen, their F7 is a key like any other, and the
// sysop's screen is doorwatch's.
TEST(BbsLaunch, UnderForkptyALocalDropFileMakesTheTerminalTheCallersLine) {
    const struct {
        const char* what;
        const char* key;
    } endings[] = {{"ENTER", "\r"}, {"F7", "\x1B[18~"}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.what);
        Node node("", "DOOR32.SYS", Door32Sys(0, -1, 38400));
        std::map<std::string, std::string> before = node.Files();
        TempDir watch;
        BbsCaller caller(BbsCaller::Kind::kPty);
        LogPipe log;
        ChildOptions o = DoorCommand(node, {"-D", node.dir.File("node3/DOOR32.SYS")});
        o.env["DOORLIB_WATCH_DIR"] = watch.File("watch");
        caller.HandTo(o, 0, log.fds[1]);
        ChildProcess door(o);
        caller.DoorStarted();
        log.DoorStarted();

        ASSERT_TRUE(caller.WaitForText("< ENTER >", kWaitMs, door.ExitFd()))
            << caller.Screen().Text() << door.Describe();
        ExpectOnlyTheBox(caller.Screen());

        // The sysop watches: the status bar is there, the caller's time as the drop file
        // gave it.
        ASSERT_TRUE(WaitForFile(watch.File("watch/node3.sock"), door.ExitFd())) << door.Describe();
        ChildOptions w;
        w.program = DOORWATCH_BIN;
        w.args = {"3"};
        w.env["TERM"] = "xterm-256color";
        w.env["DOORLIB_WATCH_DIR"] = watch.File("watch");
        TerminalProgram watcher(w, 26, 80);
        EXPECT_TRUE(watcher.WaitForText("Security Level: 30", kWaitMs)) << watcher.Screen().Text();
        EXPECT_TRUE(watcher.Screen().Row(25).ends_with("Time Left : 57"))
            << watcher.Screen().Text();

        // A key of the caller's, F7 too, ends the wait: none of the sysop's keys is theirs.
        caller.Send(ending.key);
        EXPECT_TRUE(caller.WaitForExit(kWaitMs, door.ExitFd())) << door.Describe();
        if (!door.WaitForExit(kWaitMs)) door.Kill();
        EXPECT_EQ(door.Describe(), "exit 0");
        // The door's end: two empty lines, the clear, the colour reset.
        EXPECT_EQ(caller.Screen().Row(4), "") << caller.Screen().Text();
        for (const char* sysops : {"Security Level", "Time Left", "Time On", "[HOME]", "(38400)"})
            EXPECT_EQ(caller.Received().find(sysops), std::string::npos) << sysops;
        EXPECT_EQ(node.Files(), before);
        EXPECT_EQ(log.Read(), "") << "nothing on standard error once the caller's line is open";
    }
}

// Comm type 0 for a door started from a shell (the sysop trying a saved drop file) is the
// sysop's own session on the terminal the door runs on.
TEST(BbsLaunch, TypeZeroFromAShellIsALocalSessionOnTheDoorsTerminal) {
    for (bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp ? "hang-up" : "ENTER");
        Node node("DOOR32", "DOOR32.SYS", Door32Sys(0, 0, 0));
        std::map<std::string, std::string> before = node.Files();
        ChildOptions o = DoorCommand(node, {"-D", node.dir.File("node3/DOOR32.SYS")});
        o.env["TERM"] = "xterm-256color";
        testsupport::TerminalProgram door(o);
        ASSERT_TRUE(door.WaitForText("< ENTER >", kWaitMs)) << door.Screen().Text();
        ASSERT_TRUE(door.WaitForText("(LOCAL)", kWaitMs)) << door.Screen().Text();
        EXPECT_EQ(door.Screen().Row(7),
                  std::string(18, ' ') + "\u2502       Your Sysop Is Available         \u2502");
        if (hangUp) {
            door.Process().Signal(SIGHUP);  // the terminal's hang-up
        } else {
            door.Send("\r");
        }
        ASSERT_TRUE(door.WaitForExit(kWaitMs)) << door.Screen().Text();
        EXPECT_EQ(door.Process().Describe(), "exit 0");
        EXPECT_EQ(node.Files(), before);
    }
}

// /L is the sysop's own logon at the terminal the door runs on, whoever started the door:
// no drop file names a caller, so the terminal is the sysop's screen and keyboard.
TEST(BbsLaunch, ALocalLogonIsTheSysopsOnTheTerminalWhoeverStartedTheDoor) {
    for (bool sessionLeader : {false, true}) {
        SCOPED_TRACE(sessionLeader ? "as its session leader" : "from a shell");
        Node node("DOOR32", "DOOR32.SYS", Door32Sys(0, -1, 0));
        ChildOptions o = DoorCommand(node, {"/L"});
        o.env["TERM"] = "xterm-256color";
        o.sessionLeader = sessionLeader;
        testsupport::TerminalProgram door(o);
        ASSERT_TRUE(door.WaitForText("Please enter your name:", kWaitMs)) << door.Screen().Text();
        door.Send("Pat Sysop\r");
        ASSERT_TRUE(door.WaitForText("(LOCAL)", kWaitMs)) << door.Screen().Text();
        EXPECT_TRUE(door.Screen().Contains("Hi Pat,")) << door.Screen().Text();
        door.Send("\r");
        ASSERT_TRUE(door.WaitForExit(kWaitMs)) << door.Screen().Text();
        EXPECT_EQ(door.Process().Describe(), "exit 0");
    }
}

}  // namespace
