// The door with the client programs callers and sysops really use: Debian's telnet on a
// listening port, and picocom on a serial line made of a pseudo-terminal pair by socat.
// Each client runs in a tmux pane; the sysop's screen is a rendered pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/EndToEnd.h"
#include "tests/support/Tmux.h"

namespace {

using testsupport::ChildOptions;
using testsupport::ChildProcess;
using testsupport::TempDir;
using testsupport::TerminalProgram;
using testsupport::Tmux;

constexpr int kTimeoutMs = 15000;

// The colours the box is drawn in, as the caller must see them.
constexpr int kWhite = 15, kLightGreen = 10;

// A node folder holding a copy of examples/gap: DOOR.SYS for ALICE WALKER on COM1.
void CopyGapExample(const TempDir& node) {
    for (const char* name : {"BECKON.CFG", "DOOR.SYS", "SFNODE.DAT"}) {
        std::ifstream in(std::string(SOURCE_DIR) + "/examples/gap/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        node.Write(name, bytes.str());
    }
}

ChildOptions Door(const TempDir& node, const std::string& com1) {
    ChildOptions o;
    o.program = BECKON_BIN;
    o.args = {"BECKON.CFG"};
    o.cwd = node.Path();
    o.env["TERM"] = "xterm-256color";
    o.env["DOORLIB_COM1"] = com1;
    o.unset = {"DOORLIB_CONSOLE", "DOORLIB_COM2", "DOORLIB_COM3", "DOORLIB_COM4", "COMSPEC"};
    return o;
}

// Reads the sysop's screen while a client is waited on, so the door never blocks on it.
std::function<void()> KeepReading(TerminalProgram& door) {
    return [&door] { door.Terminal().Pump(20); };
}

// What a caller's pane must show of the box: its texts, in the box's colours.
void ExpectBoxInColour(const Tmux& tmux, const std::string& window) {
    std::string escaped = tmux.Capture(window, true);
    EXPECT_EQ(testsupport::PcColourOfText(escaped, "Your Sysop Is"), kWhite) << escaped;
    EXPECT_EQ(testsupport::PcColourOfText(escaped, "Available"), kLightGreen) << escaped;
    EXPECT_EQ(testsupport::PcColourOfText(escaped, "For Chat!"), kWhite) << escaped;
    EXPECT_NE(tmux.Capture(window).find("< ENTER >"), std::string::npos);
}

// Every end of the door is exit code 0; the key's end is the one without a message.
void ExpectEndedByTheKey(TerminalProgram& door) {
    door.Terminal().Settle(50, kTimeoutMs);
    const std::string& shown = door.Terminal().Output();
    for (const char* message : {"Loss of Carrier", "expired", "ERROR"}) {
        EXPECT_EQ(shown.find(message), std::string::npos) << message << "\n"
                                                          << door.Screen().Text();
    }
}

TEST(RealClients, TelnetCallerSeesTheBoxInColourAndEnterEndsTheDoorAndTheConnection) {
    std::string missing = testsupport::MissingPrograms({{"tmux", "tmux"}, {"telnet", "telnet"}});
    ASSERT_EQ(missing, "");
    TempDir node;
    CopyGapExample(node);
    // Port 0: the door takes a free one and says which on the sysop's screen.
    TerminalProgram door(Door(node, "listen:127.0.0.1:0,telnet"));
    ASSERT_TRUE(door.WaitForText("Waiting for a caller on 127.0.0.1:", kTimeoutMs))
        << door.Screen().Text();
    std::smatch port;
    std::string sysopText = door.Screen().Text();
    ASSERT_TRUE(std::regex_search(sysopText, port,
                                  std::regex("Waiting for a caller on 127\\.0\\.0\\.1:([0-9]+)")))
        << sysopText;

    Tmux tmux;
    ASSERT_TRUE(tmux.Start("caller", "telnet 127.0.0.1 " + port[1].str()));
    ASSERT_TRUE(tmux.WaitForText("caller", "For Chat!", kTimeoutMs, KeepReading(door)))
        << tmux.Capture("caller") << "\nsysop:\n"
        << door.Screen().Text();
    ASSERT_TRUE(tmux.WaitForText("caller", "< ENTER >", kTimeoutMs, KeepReading(door)))
        << tmux.Capture("caller");
    ExpectBoxInColour(tmux, "caller");
    EXPECT_TRUE(door.WaitForText("Your Sysop Is Available", kTimeoutMs)) << door.Screen().Text();

    // ENTER as telnet sends it (CR NUL or CR LF) is one key: the door ends at once.
    ASSERT_FALSE(door.Process().Poll()) << door.Screen().Text();
    tmux.SendKeys("caller", {"Enter"});
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Screen().Text();
    EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
    ExpectEndedByTheKey(door);
    EXPECT_TRUE(Tmux::WaitUntil(
        [&] {
            return tmux.CaptureWithHistory("caller").find("Connection closed by foreign host.") !=
                   std::string::npos;
        },
        kTimeoutMs))
        << tmux.CaptureWithHistory("caller");
    EXPECT_TRUE(Tmux::WaitUntil([&] { return tmux.PaneDead("caller"); }, kTimeoutMs))
        << "telnet did not end";
}

// A pipe read end that is closed at the end of the test.
struct PipeEnds {
    int fds[2] = {-1, -1};
    PipeEnds() {
        if (pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    }
    ~PipeEnds() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    void CloseWriteEnd() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
};

// Reads `fd` until `text` has come by, for timeoutMs at most.
bool WaitForTextOn(int fd, const std::string& text, int timeoutMs, std::string* seen) {
    return Tmux::WaitUntil(
        [&] {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) > 0) {
                char chunk[1024];
                ssize_t n = read(fd, chunk, sizeof chunk);
                if (n > 0) seen->append(chunk, static_cast<size_t>(n));
            }
            return seen->find(text) != std::string::npos;
        },
        timeoutMs);
}

TEST(RealClients, PicocomOnASocatSerialPairSeesTheBoxAndItsKeyEndsTheDoor) {
    std::string missing = testsupport::MissingPrograms(
        {{"tmux", "tmux"}, {"socat", "socat"}, {"picocom", "picocom"}});
    ASSERT_EQ(missing, "");
    TempDir node;
    CopyGapExample(node);

    // The null-modem cable: what is written on one end is read on the other.
    PipeEnds log;
    ASSERT_GE(log.fds[0], 0);
    ChildOptions cable;
    cable.program = testsupport::FindProgram("socat");
    cable.args = {"-d", "-d", "pty,raw,echo=0,link=" + node.File("doorside"),
                  "pty,raw,echo=0,link=" + node.File("callerside")};
    cable.stderrFd = log.fds[1];
    ChildProcess socat(cable);
    log.CloseWriteEnd();
    std::string socatSaid;
    ASSERT_TRUE(WaitForTextOn(log.fds[0], "starting data transfer loop", kTimeoutMs, &socatSaid))
        << socatSaid;

    // The caller's terminal program first, so nothing the door says is sent before it
    // listens.
    Tmux tmux;
    ASSERT_TRUE(tmux.Start("caller", "picocom -b 38400 " + node.File("callerside")));
    ASSERT_TRUE(tmux.WaitForText("caller", "Terminal ready", kTimeoutMs)) << tmux.Capture("caller");

    TerminalProgram door(Door(node, node.File("doorside")));
    ASSERT_TRUE(tmux.WaitForText("caller", "< ENTER >", kTimeoutMs, KeepReading(door)))
        << tmux.Capture("caller") << "\nsysop:\n"
        << door.Screen().Text();
    ExpectBoxInColour(tmux, "caller");
    EXPECT_TRUE(door.WaitForText("Your Sysop Is Available", kTimeoutMs)) << door.Screen().Text();

    ASSERT_FALSE(door.Process().Poll()) << door.Screen().Text();
    tmux.SendKeys("caller", {"Enter"});
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Screen().Text();
    EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
    ExpectEndedByTheKey(door);
    EXPECT_FALSE(tmux.PaneDead("caller")) << "picocom should stay for the next caller";
}

// Most Linux BBS packages run a native door on a pseudo-terminal of their own (forkpty), with
// the caller on its standard input and output; a tmux pane is exactly that. The caller must
// get the box and nothing of the sysop's side: no status bar, no set-up notes through
// standard error, which is the same terminal; and the terminal must come back as it was.
TEST(RealClients, StdioOnTheBbssPseudoTerminalShowsTheCallerOnlyTheSession) {
    std::string missing = testsupport::MissingPrograms({{"tmux", "tmux"}});
    ASSERT_EQ(missing, "");
    TempDir node;
    CopyGapExample(node);
    Tmux tmux;
    ASSERT_TRUE(tmux.Start("bbs", "cd " + node.Path() +
                                      " && mode=$(stty -g) && env -u DOORLIB_CONSOLE "
                                      "DOORLIB_COM1=stdio " BECKON_BIN " BECKON.CFG; "
                                      "echo DOOR-EXIT=$?; "
                                      "[ \"$(stty -g)\" = \"$mode\" ] && echo MODE-SAME"));
    ASSERT_TRUE(tmux.WaitForText("bbs", "< ENTER >", kTimeoutMs)) << tmux.Capture("bbs");
    ExpectBoxInColour(tmux, "bbs");
    std::string caller = tmux.Capture("bbs");
    for (const char* sysopOnly : {"Serial port locked", "Time Left", "ALICE WALKER"}) {
        EXPECT_EQ(caller.find(sysopOnly), std::string::npos) << sysopOnly << "\n" << caller;
    }

    tmux.SendKeys("bbs", {"Enter"});
    ASSERT_TRUE(Tmux::WaitUntil([&] { return tmux.PaneDead("bbs"); }, kTimeoutMs))
        << tmux.Capture("bbs");
    std::string after = tmux.CaptureWithHistory("bbs");
    EXPECT_NE(after.find("DOOR-EXIT=0"), std::string::npos) << after;
    EXPECT_NE(after.find("MODE-SAME"), std::string::npos) << "terminal mode changed\n" << after;
}

}  // namespace
