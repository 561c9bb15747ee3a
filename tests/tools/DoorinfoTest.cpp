// doorinfo end to end: the real binary on every sample node, and its answers to bad input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Clock.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"
#include "tests/support/TerminalProgram.h"

namespace {

using testsupport::TempDir;

const std::string kDoorinfo = DOORINFO_BIN;
const std::string kSquare = "\xE2\x96\xA0";  // the bullet byte 254, in UTF-8
// What doorinfo run from a shell adds for a session the drop file calls local.
const std::string kOnBbsTerminal = "; stdio when a BBS runs the door on its pseudo-terminal";

struct ToolRun {
    bool ended = false;
    int status = -1;
    std::string out, err;
};

// The terminal doorinfo is started on: none (a script's or a service's), a shell's (the
// door would take it for the sysop's screen and keys), or a BBS's forkpty (the caller's).
enum class Terminal { kNone, kShells, kBbs };

// Where and how doorinfo is started, beside its command line and folder.
struct Start {
    std::map<std::string, std::string> env{};
    Terminal terminal = Terminal::kNone;
    // Descriptor numbers at which it inherits one end of a connected socket pair, as a BBS
    // passes its caller's connection.
    std::vector<int> sockets{};
    // Further descriptors it inherits: {number there, descriptor here}.
    std::vector<std::pair<int, int>> fds{};
};

// A connected pair: the end a BBS passes, and the caller's.
struct SocketPair {
    int ends[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
    ~SocketPair() {
        for (int end : ends) {
            if (end >= 0) close(end);
        }
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
    int Passed() const { return ends[0]; }
    int Callers() const { return ends[1]; }
};

// Every sample node and test folder has a node file: the door stops without one.
void WriteNodeFile(const TempDir& dir) {
    dir.Write("SFNODE.DAT", std::string(512, '\0'));
}

// What a pseudo-terminal's master reads until its slave is let go or the time is up, with
// the terminal's line ends as LF.
std::string ReadUntilClosed(int master) {
    std::string out;
    int64_t deadline = testsupport::NowMs() + 20000;
    while (testsupport::NowMs() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO: no one holds the slave any more
        out.append(buffer, static_cast<size_t>(n));
    }
    for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
    return out;
}

// Runs doorinfo in a folder with standard input closed; its output goes through files, so
// a large one cannot stall it. On a shell's terminal, that is its controlling terminal and
// it runs as a job there; on a BBS's, standard input and output are instead a
// pseudo-terminal whose session doorinfo leads, as a BBS's forkpty starts a door.
ToolRun RunDoorinfo(const std::vector<std::string>& args, const std::string& folder,
                    const Start& start = {}) {
    const bool onBbsTerminal = start.terminal == Terminal::kBbs;
    TempDir capture;
    capture.Write("out", "");
    capture.Write("err", "");
    int out = open(capture.File("out").c_str(), O_WRONLY | O_CLOEXEC);
    int err = open(capture.File("err").c_str(), O_WRONLY | O_CLOEXEC);
    testsupport::PtyPair pty;
    testsupport::ChildOptions options;
    options.program = kDoorinfo;
    options.args = args;
    options.cwd = folder;
    options.stdoutFd = out;
    options.stderrFd = err;
    if (onBbsTerminal) {
        options.stdinFd = options.stdoutFd = options.controllingTerminal = pty.Slave();
        options.sessionLeader = true;
    } else if (start.terminal == Terminal::kShells) {
        options.controllingTerminal = pty.Slave();
    }
    std::vector<std::unique_ptr<SocketPair>> sockets;
    for (int number : start.sockets) {
        sockets.push_back(std::make_unique<SocketPair>());
        options.fds.emplace_back(number, sockets.back()->Passed());
    }
    options.fds.insert(options.fds.end(), start.fds.begin(), start.fds.end());
    options.env = start.env;
    options.unset = {"DOORLIB_CONSOLE", "DOORLIB_DRIVE_C", "DOORLIB_COM1",          "DOORLIB_COM2",
                     "DOORLIB_COM3",    "DOORLIB_COM4",    "DOORLIB_CALLER_CHARSET"};
    ToolRun run;
    {
        testsupport::ChildProcess child(options);
        pty.CloseSlave();
        if (onBbsTerminal) run.out = ReadUntilClosed(pty.Master());
        run.ended = child.WaitForExit(20000);
        run.status = child.ExitCode();
    }
    close(out);
    close(err);
    if (!onBbsTerminal) run.out = capture.Read("out");
    run.err = capture.Read("err");
    return run;
}

std::string Examples(const std::string& folder) {
    return std::string(SOURCE_DIR) + "/examples/" + folder;
}

std::string Session(const std::vector<std::string>& values) {
    static const char* const kFields[] = {
        "UserName",      "UserAlias", "UserCity",       "UserPhone",       "AnsiEnabled",
        "SecurityLevel", "BaudRate",  "MinutesAllowed", "ErrorCorrecting", "NodeNumber",
        "ComPort",       "DropPath",  "ConfigLine3",    "ConfigLine4",     "LockedBaud",
        "Line",          "LineFrom",
    };
    std::string out;
    for (size_t i = 0; i < values.size(); ++i)
        out += std::string(kFields[i]) + "=" + values[i] + "\n";
    return out;
}

TEST(Doorinfo, EverySampleNode) {
    const std::map<std::string, std::vector<std::string>> expected = {
        {"gap",
         {"ALICE WALKER", "Ali", "PORTLAND, OR", "503 555-0134", "true", "50", "19200", "75",
          "true", "1", "1", ".\\", "Beckon for the GAP board, node 1", "Sysop: Pat", "38400",
          "/dev/ttyS0", "default"}},
        {"pcb",
         {"JOHN SMITH", "JOHN SMITH", "HELENA, MT", "406-555-0142", "true", "20", "9600", "45",
          "true", "3", "1", ".\\", "Beckon for the PCB node 3", "", "0", "/dev/ttyS0", "default"}},
        {"sf",
         {"RON PRICE", "RON PRICE", "", "", "true", "30", "14400", "55", "true", "4", "1", ".\\",
          "Beckon, SF node 4", "Pages go to the sysop console", "0", "/dev/ttyS0", "default"}},
        {"rbbs",
         {"JOHN SMITH", "JOHN SMITH", "AUSTIN, TX", "", "true", "30", "2400", "45", "false", "1",
          "1", ".\\", "Beckon on the RBBS node", "", "0", "/dev/ttyS0", "default"}},
        {"wc",
         {"MARY JONES", "MARY JONES", "DENVER, CO", "303-555-0175", "true", "20", "9600", "60",
          "true", "2", "2", ".\\", "Beckon for the WC board", "", "0", "/dev/ttyS1", "default"}},
        {"tribbs",
         {"KIM PARK", "Kimmy", "", "", "true", "25", "28800", "40", "true", "2", "1", ".\\",
          "Beckon for the TriBBS node 2", "", "0", "/dev/ttyS0", "default"}},
        {"door32",
         {"Robin Hill", "Nightingale", "", "", "true", "30", "38400", "57", "false", "2", "1",
          ".\\", "Beckon for a DOOR32.SYS board, node 2", "", "0", "fd:7", "passed by the BBS"}},
        {"wwiv",
         {"Dana Ward", "NightHawk", "", "", "true", "90", "38400", "45", "false", "1", "1", ".\\",
          "Beckon for the WWIV board", "", "0", "/dev/ttyS0", "default"}},
    };
    for (const auto& [folder, values] : expected) {
        SCOPED_TRACE(folder);
        Start start;
        if (folder == "door32") start.sockets = {7};  // the caller's socket its drop file names
        ToolRun run = RunDoorinfo({"BECKON.CFG"}, Examples(folder), start);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, Session(values));
        // Only the locked rate is worth a line on the console.
        if (folder == "gap") {
            EXPECT_NE(run.err.find(kSquare + " Serial port locked at: 38400"), std::string::npos)
                << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(Doorinfo, MessagesGoToStandardErrorWithStatusOne) {
    TempDir dir;
    dir.Write("BAD.CFG", "GAP\r\n.\r\n\r\n\r\nfast\r\n");
    dir.Write("NODROP.CFG", "GAP\r\nnode9\r\n");
    dir.Write("node9/README", "");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no parameter", {}, " ERROR: Config file name not specified on command line!"},
        {"missing file", {"nope.cfg"}, " ERROR: Unable to open file 'nope.cfg'!"},
        {"bad locked rate", {"BAD.CFG"}, " Error in configuration file 'BAD.CFG'!"},
        {"no drop file", {"NODROP.CFG"}, " ERROR: NODE9\\DOOR.SYS not found!"},
        {"local logon without a keyboard",
         {"BAD.CFG", "/L"},
         " Error in configuration file 'BAD.CFG'!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run = RunDoorinfo(c.args, dir.Path());
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(kSquare + c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\a'), std::string::npos) << "no bells on standard error";
    }
}

TEST(Doorinfo, LocalLogonWithoutAKeyboardStops) {
    ToolRun run = RunDoorinfo({"BECKON.CFG", "/l"}, Examples("local"));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(kSquare + " ERROR: Local logon needs a name from the local keyboard!"),
              std::string::npos)
        << run.err;
}

// The door's message names the file as DOS would; the line after it says where on the
// disk it was looked for: the folders found, as they are named there, then the rest.
TEST(Doorinfo, ADropFileNotFoundIsShownWithTheLinuxPathSearched) {
    TempDir dir;
    dir.Write("bbs/node1/OTHER.TXT", "");
    std::string upper = dir.Path();
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const struct {
        const char* what;
        std::string line2;
        std::string driveC;  // "" for the default, /
        std::string message, searched;
    } cases[] = {
        {"the folder is there", "C:\\BBS\\NODE1", dir.Path(), "C:\\BBS\\NODE1\\DOOR.SYS not found!",
         dir.Path() + "/bbs/node1/door.sys"},
        {"the folder is not", "C:\\BBS\\NODE2\\", dir.Path(), "C:\\BBS\\NODE2\\DOOR.SYS not found!",
         dir.Path() + "/bbs/NODE2/door.sys"},
        {"a Linux path ending in a slash", dir.Path() + "/bbs/node1/", "",
         upper + "/BBS/NODE1/DOOR.SYS not found!", dir.Path() + "/bbs/node1/door.sys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("BECKON.CFG", "GAP\r\n" + c.line2 + "\r\n");
        std::map<std::string, std::string> env;
        if (!c.driveC.empty()) env["DOORLIB_DRIVE_C"] = c.driveC;
        ToolRun run = RunDoorinfo({"BECKON.CFG"}, dir.Path(), {.env = env});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, kSquare + " ERROR: " + c.message + "\ndoorinfo: searched " + c.searched +
                               " (in any letter case)\n");
    }
}

// On a terminal, /L asks for the name there as the door does: the prompt again after an
// empty line, the sysop's backspace honoured, and the terminal's mode given back.
TEST(Doorinfo, LocalLogonAsksForTheNameOnTheTerminal) {
    testsupport::ChildOptions o;
    o.program = kDoorinfo;
    o.args = {"BECKON.CFG", "/l"};
    o.cwd = Examples("local");
    o.env["TERM"] = "xterm-256color";
    o.unset = {"DOORLIB_CONSOLE", "DOORLIB_DRIVE_C"};
    testsupport::TerminalProgram doorinfo(o);
    testsupport::VirtualTerminal& screen = doorinfo.Screen();
    ASSERT_TRUE(doorinfo.WaitForText(kSquare + " Please enter your name:", 10000)) << screen.Text();
    EXPECT_EQ(screen.Row(1), kSquare + " Local Logon");
    doorinfo.Send("\r");
    ASSERT_TRUE(doorinfo.Terminal().WaitFor(
        [&] { return screen.Row(3) == kSquare + " Please enter your name:"; }, 10000))
        << screen.Text();
    doorinfo.Send("Jx\x7Foe Bloggs\r");
    ASSERT_TRUE(doorinfo.WaitForExit(10000)) << screen.Text();
    EXPECT_EQ(doorinfo.Process().ExitCode(), 0);
    doorinfo.Terminal().Settle(50, 10000);
    EXPECT_EQ(screen.Row(3), kSquare + " Please enter your name: Joe Bloggs") << screen.Text();
    EXPECT_EQ(screen.Row(4), "UserName=Joe Bloggs") << screen.Text();
    EXPECT_TRUE(
        testsupport::SameTerminalMode(doorinfo.ModeAtStart(), doorinfo.Terminal().Pty().Mode()));
}

TEST(Doorinfo, TextsInUtf8WithControlBytesEscaped) {
    TempDir dir;
    dir.Write("BECKON.CFG", "gap\r\n.\r\nTab\there\r\n\xB0\xB1\xB2\r\n0\r\n");
    std::string doorSys = "COM0:\r\n\r\n\r\n1\r\n\r\n\r\n\r\n\r\n\r\n";
    doorSys += std::string("J\x01\xFE\x7F\x84rg", 7) + "\r\n";  // line 10
    doorSys += std::string("Z\0rich", 6) + "\r\n";              // line 11
    dir.Write("door.sys", doorSys);
    WriteNodeFile(dir);
    // A local session: the door would have the shell's terminal for its keyboard.
    ToolRun run = RunDoorinfo({"BECKON.CFG"}, dir.Path(), {.terminal = Terminal::kShells});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("UserName=J\\x01\xE2\x96\xA0\\x7F\xC3\xA4rg\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("UserCity=Z\\x00rich\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ConfigLine3=Tab\\x09here\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ConfigLine4=\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("DropPath=.\\\n"), std::string::npos) << run.out;
}

// The line the door would open, and whose choice it is; the command line's options as the
// door takes them. A local session runs on a shell's terminal, where the door would have
// its keyboard; a descriptor named is there, a socket.
TEST(Doorinfo, LineTheDoorWouldUse) {
    TempDir dir;
    dir.Write("BECKON.CFG", "GAP\r\nnowhere\r\n");
    dir.Write("node2/DOOR.SYS", "COM0:\r\n0\r\n");
    dir.Write("node3/door.sys", "COM2:\r\n9600\r\n");
    dir.Write("node4/DOOR.SYS", "COM0:STDIO\r\n0\r\n");
    dir.Write("node5/DOOR.SYS", "COM1:\r\n0\r\n");
    WriteNodeFile(dir);
    const Start shells{.terminal = Terminal::kShells};
    const struct {
        const char* what;
        std::vector<std::string> args;
        Start start;
        std::string line, from;
    } cases[] = {
        {"a local session",
         {"BECKON.CFG", "-D", "node2/DOOR.SYS"},
         shells,
         "none",
         "no port: a local session" + kOnBbsTerminal},
        {"the default device", {"BECKON.CFG", "-D", "node3/"}, {}, "/dev/ttyS1", "default"},
        {"a port at rate 0: a local session",
         {"BECKON.CFG", "-D", "node5"},
         shells,
         "/dev/ttyS0",
         "default" + kOnBbsTerminal},
        {"the sysop's setting",
         {"BECKON.CFG", "-N", "3", "-D", "node3"},
         {.env = {{"DOORLIB_COM2", "fd:5"}}, .sockets = {5}},
         "fd:5",
         "DOORLIB_COM2"},
        {"standard I/O the drop file names",
         {"BECKON.CFG", "-D", "node4"},
         {},
         "stdio",
         "passed by the BBS"},
        {"a socket on the command line",
         {"BECKON.CFG", "-D", "node2", "-S", "9"},
         {.sockets = {9}},
         "fd:9",
         "passed by the BBS"},
        {"the sysop's setting over the drop file's, a local session",
         {"BECKON.CFG", "-D", "node4"},
         {.env = {{"DOORLIB_COM1", "/dev/ttyUSB0"}}, .terminal = Terminal::kShells},
         "/dev/ttyUSB0",
         "DOORLIB_COM1"},
        {"a caller's line the drop file calls local",
         {"BECKON.CFG", "-D", "node2"},
         {.env = {{"DOORLIB_COM1", "stdio"}}},
         "stdio",
         "DOORLIB_COM1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run = RunDoorinfo(c.args, dir.Path(), c.start);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("\nLine=" + c.line + "\nLineFrom=" + c.from + "\n"),
                  std::string::npos)
            << run.out;
    }
}

// Started as a BBS's forkpty starts the door, doorinfo shows what the door takes there: the
// terminal for a session the drop file calls local; a port the drop file names keeps its
// line. (Where the sysop chose that port's line, the session stays local and the door
// stops: see the halts.)
TEST(Doorinfo, OnABbsTerminalTheLineTheDoorWouldUse) {
    TempDir dir;
    dir.Write("BECKON.CFG", "\r\nnowhere\r\n");
    dir.Write("node2/DOOR.SYS", "COM0:\r\n0\r\n");
    dir.Write("node3/DOOR.SYS", "COM2:\r\n9600\r\n");
    std::ifstream in(std::string(SOURCE_DIR) + "/tests/fixtures/bbs/synchronet-stdio/DOOR32.SYS",
                     std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    dir.Write("node4/DOOR32.SYS", bytes.str());
    WriteNodeFile(dir);
    const struct {
        const char* what;
        const char* dropFile;
        std::map<std::string, std::string> env;
        std::string comPort, rate, line, from;
    } cases[] = {
        {"Synchronet's Standard I/O, comm type 0",
         "node4/DOOR32.SYS",
         {},
         "1",
         "38400",
         "stdio",
         "the BBS's terminal"},
        {"DOOR.SYS COM0:", "node2/DOOR.SYS", {}, "1", "38400", "stdio", "the BBS's terminal"},
        {"a port the drop file names", "node3/DOOR.SYS", {}, "2", "9600", "/dev/ttyS1", "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run = RunDoorinfo({"BECKON.CFG", "-D", c.dropFile}, dir.Path(),
                                  {.env = c.env, .terminal = Terminal::kBbs});
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const std::string& field : {"ComPort=" + c.comPort, "BaudRate=" + c.rate,
                                         "Line=" + c.line, "LineFrom=" + c.from}) {
            EXPECT_NE(run.out.find("\n" + field + "\n"), std::string::npos) << field << "\n"
                                                                            << run.out;
        }
    }
}

// A DOOR32.SYS whose caller's connection is of comm type (0 local, 1 serial, 2 telnet) on
// handle.
std::string Door32Sys(int type, int handle) {
    return std::to_string(type) + "\r\n" + std::to_string(handle) +
           "\r\n38400\r\nNight Owl BBS\r\n41\r\nRobin "
           "Hill\r\nNightingale\r\n30\r\n57\r\n1\r\n2\r\n";
}

// Wherever the door would stop before its first screen, doorinfo stops there too, in the
// door's order (the IRQ, the local keyboard, the line, the node file): the door's message
// on standard error, status 1, nothing on standard output, the caller's line untouched.
TEST(Doorinfo, StopsWhereTheDoorStops) {
    const std::string needFile = "        : I NEED THIS FILE IN ORDER TO RUN...\n";
    // DIR stands for the test's folder: the note after the door's message names the path.
    const std::string notFound = "ERROR 2 : SFNODE.DAT FILE NOT FOUND!\n" + needFile +
                                 "doorinfo: searched DIR/SFNODE.DAT (in any letter case)\n";
    const std::string cannotOpen = "ERROR 5 : SFNODE.DAT CANNOT BE OPENED!\n" + needFile;
    const std::string aFolder =
        cannotOpen + "doorinfo: could not open DIR/SFNODE.DAT: a folder, not a file\n";
    const std::string unreadable =
        cannotOpen + "doorinfo: could not open DIR/SFNODE.DAT: Permission denied\n";
    const std::string irq = kSquare + " ERROR: Invalid Nonstandard IRQ!\n";
    const std::string keyboard = kSquare + " ERROR: Local session needs the local keyboard!\n";
    const std::string onBbsTerminal =
        "doorinfo: where a BBS runs the door on its pseudo-terminal, the door takes that "
        "terminal for the caller's line (stdio)\n";
    const auto unable = [](const std::string& setting, const std::string& reason) {
        return kSquare + " ERROR: Unable to open COM1 line '" + setting + "': " + reason + "\n";
    };
    const std::string bogus =
        "not understood; use a device path, stdio, fd:N, fd:IN,OUT or listen:HOST:PORT, fd:N "
        "and listen: optionally followed by ,telnet";
    enum class NodeFile { kThere, kMissing, kFolder, kUnreadable };
    const Start socket5{.sockets = {5}};
    const Start shells{.terminal = Terminal::kShells};
    TempDir files;
    files.Write("not-a-socket", "");
    const int file = open(files.File("not-a-socket").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const struct {
        const char* what;
        std::string door32Sys;
        std::vector<std::string> options;  // after BECKON.CFG
        NodeFile node;
        Start start;
        std::string err;
    } cases[] = {
        {"the node file missing", Door32Sys(2, 5), {}, NodeFile::kMissing, socket5, notFound},
        {"the node file a folder", Door32Sys(2, 5), {}, NodeFile::kFolder, socket5, aFolder},
        {"the node file unreadable",
         Door32Sys(2, 5),
         {},
         NodeFile::kUnreadable,
         socket5,
         unreadable},
        {"IRQ 16", Door32Sys(2, 5), {"16"}, NodeFile::kThere, socket5, irq},
        {"IRQ -1, before the node file", Door32Sys(2, 5), {"-1"}, NodeFile::kMissing, socket5, irq},
        {"IRQ 65541, not taken as 5", Door32Sys(2, 5), {"65541"}, NodeFile::kThere, socket5, irq},
        {"handle -1 and no line setting, before the node file",
         Door32Sys(2, -1),
         {},
         NodeFile::kMissing,
         {},
         unable("fd:-1", "Bad file descriptor")},
        {"a handle not open",
         Door32Sys(2, 9),
         {},
         NodeFile::kThere,
         {},
         unable("fd:9", "Bad file descriptor")},
        {"a socket's handle that is a file",
         Door32Sys(2, 5),
         {},
         NodeFile::kThere,
         {.fds = {{5, file}}},
         unable("fd:5", "not a socket")},
        {"a serial handle that is a socket",
         Door32Sys(1, 5),
         {},
         NodeFile::kThere,
         socket5,
         unable("fd:5", "not a serial device or terminal")},
        {"-S naming a handle not open",
         Door32Sys(0, 0),
         {"-S", "9"},
         NodeFile::kThere,
         {},
         unable("fd:9", "Bad file descriptor")},
        {"a line setting not understood",
         Door32Sys(2, 5),
         {},
         NodeFile::kThere,
         {.env = {{"DOORLIB_COM1", "bogus"}}, .sockets = {5}},
         unable("bogus", bogus)},
        {"a caller's character set not understood",
         Door32Sys(2, 5),
         {"-CHARSET", "ebcdic"},
         NodeFile::kThere,
         socket5,
         unable("fd:5", "-CHARSET 'ebcdic' is not cp437, utf-8 or auto")},
        {"a local session without a terminal, before the node file",
         Door32Sys(0, 0),
         {},
         NodeFile::kMissing,
         {},
         keyboard + onBbsTerminal},
        {"a local session with no sysop screen on the shell's terminal",
         Door32Sys(0, 0),
         {},
         NodeFile::kThere,
         {.env = {{"DOORLIB_CONSOLE", "none"}}, .terminal = Terminal::kShells},
         keyboard + onBbsTerminal},
        {"a local session on a BBS's terminal, the sysop's device on the port",
         Door32Sys(0, 0),
         {},
         NodeFile::kThere,
         {.env = {{"DOORLIB_COM1", "/dev/ttyUSB0"}}, .terminal = Terminal::kBbs},
         keyboard},
        {"a local session on the shell's terminal, the node file missing",
         Door32Sys(0, 0),
         {},
         NodeFile::kMissing,
         shells,
         notFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Root reads a file whatever its mode.
        if (c.node == NodeFile::kUnreadable && geteuid() == 0) continue;
        TempDir dir;
        dir.Write("BECKON.CFG", "DOOR32\r\n.\r\n\r\n\r\n0\r\n");
        dir.Write("DOOR32.SYS", c.door32Sys);
        switch (c.node) {
            case NodeFile::kThere: WriteNodeFile(dir); break;
            case NodeFile::kMissing: break;
            case NodeFile::kFolder:
                ASSERT_EQ(mkdir(dir.File("SFNODE.DAT").c_str(), 0755), 0);
                break;
            case NodeFile::kUnreadable:
                WriteNodeFile(dir);
                ASSERT_EQ(chmod(dir.File("SFNODE.DAT").c_str(), 0), 0);
                break;
        }
        std::vector<std::string> args = {"BECKON.CFG"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolRun run = RunDoorinfo(args, dir.Path(), c.start);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        std::string err = c.err;
        for (size_t at; (at = err.find("DIR/")) != std::string::npos;)
            err.replace(at, 3, dir.Path());
        EXPECT_EQ(run.err, err);
    }
    close(file);
}

// A good set-up with the caller's socket: the usual output and status 0, and the socket as
// the BBS passed it, nothing read from it, nothing written, its flags as they were.
TEST(Doorinfo, LeavesTheCallersSocketAsItFoundIt) {
    TempDir dir;
    dir.Write("BECKON.CFG", "DOOR32\r\n.\r\nNode 2\r\n\r\n0\r\n");
    dir.Write("DOOR32.SYS", Door32Sys(2, 5));
    WriteNodeFile(dir);
    SocketPair socket;
    ASSERT_EQ(write(socket.Callers(), "k", 1), 1);  // a key the door would read first
    const int flags = fcntl(socket.Passed(), F_GETFL);
    ToolRun run = RunDoorinfo({"BECKON.CFG"}, dir.Path(), {.fds = {{5, socket.Passed()}}});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              Session({"Robin Hill", "Nightingale", "", "", "true", "30", "38400", "57", "false",
                       "2", "1", ".\\", "Node 2", "", "0", "fd:5", "passed by the BBS"}));
    EXPECT_EQ(fcntl(socket.Passed(), F_GETFL), flags);
    char byte = 0;
    EXPECT_EQ(recv(socket.Passed(), &byte, 1, MSG_DONTWAIT), 1);
    EXPECT_EQ(byte, 'k');
    EXPECT_EQ(recv(socket.Callers(), &byte, 1, MSG_DONTWAIT), -1) << "doorinfo wrote to it";
    EXPECT_EQ(errno, EAGAIN);
}

// The DOOR32.SYS each Linux BBS package writes (tests/fixtures/bbs), read with the command
// line and setting the sysop's guide gives for that package: the line the door takes.
TEST(Doorinfo, BbsPackagesDropFilesAsTheGuideSetsThemUp) {
    const Start stdio{.env = {{"DOORLIB_COM1", "stdio"}}};
    // The socket the drop file or command line names is there.
    const Start socket13{.sockets = {13}}, socket5{.sockets = {5}};
    // A session the drop file calls local: the door would have the shell's terminal.
    const Start shells{.terminal = Terminal::kShells};
    const struct {
        const char* folder;
        const char* file;
        std::vector<std::string> options;  // after BECKON.CFG; "%f" the drop file
        Start start;
        std::string comPort, rate, line, from;
    } cases[] = {
        {"synchronet-socket",
         "DOOR32.SYS",
         {"-D", "%f"},
         socket13,
         "1",
         "38400",
         "fd:13",
         "passed by the BBS"},
        {"synchronet-stdio",
         "DOOR32.SYS",
         {"-D", "%f"},
         stdio,
         "1",
         "38400",
         "stdio",
         "DOORLIB_COM1"},
        {"synchronet-stdio",
         "DOOR32.SYS",
         {"-D", "%f"},
         shells,
         "0",
         "0",
         "none",
         "no port: a local session" + kOnBbsTerminal},
        {"enigma",
         "DOOR32.SYS",
         {"-N", "3", "-D", "%f"},
         stdio,
         "1",
         "115200",
         "stdio",
         "DOORLIB_COM1"},
        {"mystic", "DOOR32.SYS", {"-D", "%f"}, stdio, "1", "38400", "stdio", "DOORLIB_COM1"},
        {"wwiv-telnet", "door32.sys", {"-D", "%f"}, stdio, "1", "38400", "stdio", "DOORLIB_COM1"},
        {"wwiv-local", "door32.sys", {"-D", "%f"}, stdio, "1", "38400", "stdio", "DOORLIB_COM1"},
        {"magicka",
         "door32.sys",
         {"-D", "%f", "-S", "5"},
         socket5,
         "1",
         "38400",
         "fd:5",
         "passed by the BBS"},
        {"talisman",
         "door32.sys",
         {"-D", "%f", "-S", "5"},
         socket5,
         "1",
         "38400",
         "fd:5",
         "passed by the BBS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.start.env.empty() ? "" : ", DOORLIB_COM1=stdio"));
        TempDir dir;
        dir.Write("BECKON.CFG", "\r\n\r\nNight Owl\r\n\r\n0\r\n");
        const std::string fixture = std::string(SOURCE_DIR) + "/tests/fixtures/bbs/" + c.folder;
        std::ifstream in(fixture + "/" + c.file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ASSERT_FALSE(bytes.str().empty()) << fixture;
        dir.Write(std::string("node3/") + c.file, bytes.str());
        WriteNodeFile(dir);
        std::vector<std::string> args = {"BECKON.CFG"};
        for (const std::string& option : c.options)
            args.push_back(option == "%f" ? dir.File(std::string("node3/") + c.file) : option);
        ToolRun run = RunDoorinfo(args, dir.Path(), c.start);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const std::string& field : {"ComPort=" + c.comPort, "BaudRate=" + c.rate,
                                         "Line=" + c.line, "LineFrom=" + c.from}) {
            EXPECT_NE(run.out.find("\n" + field + "\n"), std::string::npos) << field << "\n"
                                                                            << run.out;
        }
    }
}

// Usage and version answer the first argument only; any other is the door's own.
TEST(Doorinfo, HelpAndVersionOnTheFirstArgumentOnly) {
    const std::string usage =
        "Usage: doorinfo CONFIGFILE [/L | IRQ] [-D DROPFILE] [-N NODE] [-S SOCKET]\n";
    for (const char* argument : {"-h", "--help", "-?"}) {
        SCOPED_TRACE(argument);
        ToolRun run = RunDoorinfo({argument}, SOURCE_DIR);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind(usage, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
    ToolRun version = RunDoorinfo({"--version"}, SOURCE_DIR);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "doorinfo " BECKON_VERSION "\n");

    ToolRun dashed = RunDoorinfo({"-x"}, SOURCE_DIR);
    EXPECT_EQ(dashed.status, 1);
    EXPECT_NE(dashed.err.find(kSquare + " ERROR: Unable to open file '-x'!"), std::string::npos)
        << dashed.err;
    ToolRun second = RunDoorinfo({"BECKON.CFG", "--version"}, Examples("gap"));
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out.rfind("UserName=", 0), 0u) << second.out;
}

}  // namespace
