// Where the sysop screen goes, given the lines and the process's terminals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/host/console/ConsoleChoice.h"

namespace {

using pc::host::ChooseConsole;
using pc::host::ConsoleFacts;
using pc::host::FileIdentity;
using pc::host::LineTarget;

FileIdentity Tty(uint64_t rdev) {
    FileIdentity id;
    id.valid = true;
    id.charDevice = true;
    id.rdev = rdev;
    id.dev = 5;
    id.ino = 1000 + rdev;  // another name (/dev/tty) for the same device differs here
    return id;
}

FileIdentity Socket(uint64_t ino) {
    FileIdentity id;
    id.valid = true;
    id.dev = 8;
    id.ino = ino;
    return id;
}

LineTarget Stdio() {
    return {LineTarget::Kind::kStdio, {}, {}};
}
LineTarget Device(FileIdentity id) {
    return {LineTarget::Kind::kDevice, id, {}};
}
LineTarget Descriptor(FileIdentity id) {
    return {LineTarget::Kind::kDescriptor, id, {}};
}
LineTarget Pair(FileIdentity in, FileIdentity out) {
    return {LineTarget::Kind::kDescriptor, in, out};
}

// A sysop at a terminal (pts 1) with serial lines that do not exist on this machine.
ConsoleFacts AtTheTerminal() {
    ConsoleFacts f;
    f.controllingTerminal = Tty(1);
    f.controllingTerminal.ino = 7;  // opened as /dev/tty
    f.stdinId = f.stdoutId = f.stderrId = Tty(1);
    f.stderrIsTerminal = true;
    return f;
}

struct Case {
    const char* name;
    ConsoleFacts facts;
    bool headless;
    std::string device;
    bool stderrCopy;
    bool warned;
};

ConsoleFacts With(ConsoleFacts f, int port, LineTarget line) {
    f.lines[port] = line;
    return f;
}

ConsoleFacts Named(ConsoleFacts f, const std::string& console, FileIdentity id) {
    f.consoleSet = true;
    f.console = console;
    f.consoleId = id;
    return f;
}

ConsoleFacts UnderABbs() {
    // The BBS runs the door on a pty (pts 4) that is stdin, stdout, stderr and ctty.
    ConsoleFacts f;
    f.controllingTerminal = Tty(4);
    f.stdinId = f.stdoutId = f.stderrId = Tty(4);
    f.stderrIsTerminal = true;
    return f;
}

// The BBS started the door as the session leader of that pty (forkpty): it is the caller's
// whatever the lines are; here COM1 is a serial port of the machine's.
ConsoleFacts UnderForkpty() {
    ConsoleFacts f = With(UnderABbs(), 0, Device(Tty(64)));
    f.terminalIsCallers = true;
    return f;
}

ConsoleFacts NoTerminal() {
    ConsoleFacts f;
    f.stdinId = f.stdoutId = Socket(40);
    f.stderrId = Socket(41);  // the BBS's log pipe
    return f;
}

ConsoleFacts Doorinfo() {
    ConsoleFacts f = AtTheTerminal();
    f.sysopScreenWanted = false;
    return f;
}

class ConsoleRules : public ::testing::TestWithParam<Case> {};

TEST_P(ConsoleRules, Decide) {
    const Case& c = GetParam();
    pc::host::ConsoleDecision d = ChooseConsole(c.facts);
    EXPECT_EQ(d.headless, c.headless) << c.name;
    if (!c.headless) {
        EXPECT_EQ(d.device, c.device) << c.name;
    } else {
        EXPECT_EQ(d.stderrCopy, c.stderrCopy) << c.name;
    }
    EXPECT_EQ(!d.warning.empty(), c.warned) << c.name << ": " << d.warning;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ConsoleRules, ::testing::Values(
    Case{"local run: the controlling terminal",
         AtTheTerminal(), false, "/dev/tty", false, false},
    Case{"serial caller elsewhere",
         With(AtTheTerminal(), 0, Device(Tty(64))), false, "/dev/tty", false, false},
    Case{"caller on stdio: headless, stderr is the caller's",
         With(UnderABbs(), 0, Stdio()), true, "", false, false},
    Case{"caller on stdio pipes, stderr a log: headless with copy",
         With(NoTerminal(), 0, Stdio()), true, "", true, false},
    Case{"line names our own pty: headless",
         With(UnderABbs(), 1, Device(Tty(4))), true, "", false, false},
    Case{"line is fd of our terminal: headless",
         With(UnderABbs(), 0, Descriptor(Tty(4))), true, "", false, false},
    Case{"line is a socket fd: the terminal is the sysop's",
         With(AtTheTerminal(), 0, Descriptor(Socket(50))), false, "/dev/tty", false, false},
    Case{"line is a pipe pair: the terminal is the sysop's",
         With(AtTheTerminal(), 0, Pair(Socket(50), Socket(51))), false, "/dev/tty", false, false},
    Case{"line is a pair writing to our terminal: headless",
         With(UnderABbs(), 0, Pair(Socket(50), Tty(4))), true, "", false, false},
    Case{"line is a pair writing to the log: headless, no copy",
         With(NoTerminal(), 0, Pair(Socket(50), Socket(41))), true, "", false, false},
    Case{"line is a terminal that is not ours",
         With(AtTheTerminal(), 0, Descriptor(Tty(9))), false, "/dev/tty", false, false},
    Case{"line is stdin's terminal, no ctty",
         [] { ConsoleFacts f = With(UnderABbs(), 0, Device(Tty(4)));
              f.controllingTerminal = {}; return f; }(), true, "", false, false},
    Case{"no controlling terminal: headless, copy to stderr",
         NoTerminal(), true, "", true, false},
    Case{"none asked for", Named(AtTheTerminal(), "none", {}), true, "", true, false},
    Case{"named terminal",
         Named(With(UnderABbs(), 0, Stdio()), "/dev/pts/7", Tty(7)),
         false, "/dev/pts/7", false, false},
    Case{"named terminal is the caller's: refused",
         Named(With(UnderABbs(), 0, Stdio()), "/dev/pts/4", Tty(4)), true, "", false, true},
    Case{"named terminal is a line's device: refused",
         Named(With(AtTheTerminal(), 2, Device(Tty(7))), "/dev/pts/7", Tty(7)),
         true, "", true, true},
    Case{"named terminal missing",
         Named(AtTheTerminal(), "/dev/pts/99", {}), true, "", true, true},
    Case{"named file is no terminal",
         Named(AtTheTerminal(), "/tmp/x", Socket(3)), true, "", true, true},
    Case{"in the background of the terminal: headless, copy, warned",
         [] { ConsoleFacts f = AtTheTerminal(); f.inForeground = false; return f; }(),
         true, "", true, true},
    Case{"in the background, the terminal named: refused",
         [] { ConsoleFacts f = Named(AtTheTerminal(), "/dev/pts/1", Tty(1));
              f.inForeground = false; return f; }(), true, "", true, true},
    Case{"in the background, another terminal named",
         [] { ConsoleFacts f = Named(AtTheTerminal(), "/dev/pts/7", Tty(7));
              f.inForeground = false; return f; }(), false, "/dev/pts/7", false, false},
    Case{"in the background, caller on stdio: headless as ever",
         [] { ConsoleFacts f = With(UnderABbs(), 0, Stdio()); f.inForeground = false;
              return f; }(), true, "", false, false},
    Case{"forkpty's terminal: headless, stderr is the caller's",
         UnderForkpty(), true, "", false, false},
    Case{"forkpty's terminal, stderr a log: headless with copy",
         [] { ConsoleFacts f = UnderForkpty(); f.stderrId = Socket(41); return f; }(),
         true, "", true, false},
    Case{"forkpty's terminal named: refused",
         Named(UnderForkpty(), "/dev/tty", Tty(4)), true, "", false, true},
    Case{"forkpty, another terminal named",
         Named(UnderForkpty(), "/dev/pts/7", Tty(7)), false, "/dev/pts/7", false, false},
    Case{"a tool takes no screen", Doorinfo(), true, "", true, false},
    Case{"a tool with the caller on stdio",
         With([] { ConsoleFacts f = UnderABbs(); f.sysopScreenWanted = false; return f; }(),
              0, Stdio()), true, "", false, false}
));
// clang-format on

// With a session log (beckon) standard error gets a copy only as a terminal that is no
// caller's: a pipe or file there is a BBS's log, which some BBSes hand to the caller.
TEST(ConsoleRules, WithASessionLogStandardErrorIsCopiedOnlyAsTheSysopsTerminal) {
    auto logged = [](ConsoleFacts f) {
        f.stderrOnlyAsTerminal = true;
        return f;
    };
    auto stderrOn = [](ConsoleFacts f, FileIdentity id, bool terminal) {
        f.stderrId = id;
        f.stderrIsTerminal = terminal;
        return f;
    };
    const struct {
        const char* name;
        ConsoleFacts facts;
        bool headless;
        bool stderrCopy;
    } cases[] = {
        {"at the terminal: the screen, and standard error the sysop's", AtTheTerminal(), false,
         true},
        {"none asked for at the terminal", Named(AtTheTerminal(), "none", {}), true, true},
        {"in the background of the terminal",
         [] {
             ConsoleFacts f = AtTheTerminal();
             f.inForeground = false;
             return f;
         }(),
         true, true},
        {"no terminal, standard error a log pipe", NoTerminal(), true, false},
        {"caller on stdio pipes, standard error a log pipe", With(NoTerminal(), 0, Stdio()), true,
         false},
        {"standard error a file at the terminal", stderrOn(AtTheTerminal(), Socket(60), false),
         false, false},
        {"caller on stdio, standard error the caller's pty", With(UnderABbs(), 0, Stdio()), true,
         false},
        {"forkpty, standard error its pty", UnderForkpty(), true, false},
        {"forkpty, standard error a log pipe", stderrOn(UnderForkpty(), Socket(41), false), true,
         false},
        {"forkpty, standard error a terminal of the sysop's",
         stderrOn(UnderForkpty(), Tty(9), true), true, true},
        {"standard error the terminal a line names",
         stderrOn(With(AtTheTerminal(), 1, Device(Tty(9))), Tty(9), true), false, false},
    };
    for (const auto& c : cases) {
        pc::host::ConsoleDecision d = ChooseConsole(logged(c.facts));
        EXPECT_EQ(d.headless, c.headless) << c.name;
        EXPECT_EQ(d.stderrCopy, c.stderrCopy) << c.name;
    }
}

TEST(FileIdentity, TerminalsMatchByDeviceOtherFilesByInode) {
    FileIdentity a = Tty(3), b = Tty(3);
    b.ino = 99;  // /dev/tty and /dev/pts/3 are one terminal
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_FALSE(Tty(3).SameAs(Tty(4)));
    EXPECT_TRUE(Socket(5).SameAs(Socket(5)));
    EXPECT_FALSE(Socket(5).SameAs(Socket(6)));
    EXPECT_FALSE(FileIdentity{}.SameAs(FileIdentity{}));
}

// The lines' settings as the console choice reads them: a value the line would refuse uses
// nothing, so fd:0,1,telnet cannot take the sysop's terminal away before the door says what
// is wrong with it.
TEST(ConsoleFacts, ALineUsesWhatItsSettingNamesAndARefusedOneNothing) {
    const FileIdentity in = pc::host::IdentityOfDescriptor(STDIN_FILENO);
    const FileIdentity out = pc::host::IdentityOfDescriptor(STDOUT_FILENO);
    const FileIdentity null = pc::host::IdentityOfPath("/dev/null");
    ASSERT_TRUE(null.valid);
    const struct {
        const char* setting;
        LineTarget::Kind kind;
        FileIdentity id, outId;
    } cases[] = {
        {"", LineTarget::Kind::kNone, {}, {}},
        {"stdio", LineTarget::Kind::kStdio, {}, {}},
        {"fd:0", LineTarget::Kind::kDescriptor, in, {}},
        {"fd:0,telnet", LineTarget::Kind::kDescriptor, in, {}},
        {"fd:0,1", LineTarget::Kind::kDescriptor, in, out},
        {"/dev/null", LineTarget::Kind::kDevice, null, {}},
        {"listen::2323", LineTarget::Kind::kNone, {}, {}},
        {"fd:0,1,telnet", LineTarget::Kind::kNone, {}, {}},
        {"stdio,telnet", LineTarget::Kind::kNone, {}, {}},
        {"fd:0,bogus", LineTarget::Kind::kNone, {}, {}},
        {"/dev/null,telnet", LineTarget::Kind::kNone, {}, {}},
        {"bogus", LineTarget::Kind::kNone, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        ConsoleFacts facts = pc::host::GatherConsoleFacts(true, {"", c.setting, "", ""});
        const LineTarget& t = facts.lines[1];
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.id.valid, c.id.valid);
        if (c.id.valid) {
            EXPECT_TRUE(t.id.SameAs(c.id));
        }
        EXPECT_EQ(t.outId.valid, c.outId.valid);
        if (c.outId.valid) {
            EXPECT_TRUE(t.outId.SameAs(c.outId));
        }
    }
}

}  // namespace
