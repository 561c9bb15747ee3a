// doorwatch against the real door: a headless door with a caller on its line, and the
// sysop attaching from another terminal (libvterm) to see its screen and use its keys.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/RemoteDoor.h"
#include "tests/support/Clock.h"
#include "tests/support/Tmux.h"

namespace {

using e2e::DoorSetUp;
using e2e::LineKind;
using e2e::RemoteDoor;
using testsupport::ChildOptions;
using testsupport::TerminalProgram;
using testsupport::VirtualTerminal;

constexpr int kTimeoutMs = 10000;
const char* kF9 = "\x1b[20~";
const char* kF10 = "\x1b[21~";
const char* kDetach = "\x1d";

// The door's watch folder, inside a test folder of its own.
struct WatchFolder {
    testsupport::TempDir dir;
    std::string Path() const { return dir.File("watch"); }
    std::string Socket(const std::string& name = "node4.sock") const { return Path() + "/" + name; }
};

DoorSetUp HeadlessDoor(LineKind line, const WatchFolder& folder) {
    DoorSetUp setUp;
    setUp.example = "sf";  // node 4, an ANSI caller
    setUp.line = line;
    setUp.env["DOORLIB_CONSOLE"] = "none";
    setUp.env["DOORLIB_WATCH_DIR"] = folder.Path();
    return setUp;
}

ChildOptions DoorWatch(const WatchFolder& folder, std::vector<std::string> args) {
    ChildOptions o;
    o.program = DOORWATCH_BIN;
    o.args = std::move(args);
    o.env["TERM"] = "xterm-256color";
    o.env["DOORLIB_WATCH_DIR"] = folder.Path();
    return o;
}

// A watcher on a terminal of 26 rows: the door's 25 and doorwatch's own line.
std::unique_ptr<TerminalProgram> Attach(const WatchFolder& folder, const std::string& node = "4") {
    return std::make_unique<TerminalProgram>(DoorWatch(folder, {node}), 26, 80);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Reads the door's two sides and every watcher until the condition holds.
bool WaitAll(RemoteDoor& door, const std::vector<TerminalProgram*>& watchers,
             const std::function<bool()>& condition, int timeoutMs = kTimeoutMs) {
    int64_t deadline = testsupport::NowMs() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (testsupport::NowMs() >= deadline) return false;
        door.WaitFor(condition, 5);
        for (TerminalProgram* w : watchers) {
            w->Terminal().Pump(5);
            w->Process().Poll();
        }
    }
}

// The screen's text with its rows run together at full width, for messages that wrap
// (a space the wrap put in the last column stays).
std::string Joined(const VirtualTerminal& screen) {
    std::string text;
    for (int row = 1; row <= screen.Rows(); ++row) {
        for (int column = 1; column <= screen.Columns(); ++column)
            text += screen.CellAt(column, row).utf8;
    }
    return text;
}

std::string RowsText(VirtualTerminal& screen, int from, int to) {
    std::string text;
    for (int row = from; row <= to; ++row) text += screen.Row(row) + "\n";
    return text;
}

std::string Describe(RemoteDoor& door, TerminalProgram& watcher) {
    return door.Describe() + "--- watcher (" + watcher.Process().Describe() + "):\n" +
           watcher.Screen().Text();
}

// Rows 1-22 and columns 1-78 of row 23: what a repaint gives back.
std::string RepaintedPart(VirtualTerminal& screen) {
    return RowsText(screen, 1, 22) + screen.Row(23).substr(0, 78);
}

// The door is at its prompt and its socket listens.
void ReachPrompt(RemoteDoor& door, const WatchFolder& folder) {
    ASSERT_TRUE(door.WaitForCallerText("< ENTER >", kTimeoutMs)) << door.Describe();
    ASSERT_TRUE(WaitAll(door, {}, [&] { return Exists(folder.Socket()); })) << door.Describe();
}

TEST(DoorWatch, ShowsTheScreenChatsDetachesUnseenAndF9EndsTheDoor) {
    for (LineKind line : {LineKind::kPty, LineKind::kSocket}) {
        SCOPED_TRACE(e2e::LineKindName(line));
        WatchFolder folder;
        RemoteDoor door(HeadlessDoor(line, folder));
        VirtualTerminal& caller = door.Remote().Screen();
        ReachPrompt(door, folder);
        struct stat st {};
        ASSERT_EQ(stat(folder.Path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(stat(folder.Socket().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        std::string list;
        ASSERT_EQ(testsupport::RunProgram({DOORWATCH_BIN, "-d", folder.Path()}, &list), 0);
        EXPECT_NE(list.find("NODE"), std::string::npos) << list;
        // The list: node, the door's user, caller, door, minutes on, nobody with the keys.
        std::string user = getpwuid(geteuid())->pw_name;
        user += std::string(user.size() < 9 ? 10 - user.size() : 1, ' ');
        EXPECT_NE(list.find("NODE    USER      CALLER"), std::string::npos) << list;
        EXPECT_NE(list.find("\n4       " + user + "RON PRICE"), std::string::npos) << list;

        std::unique_ptr<TerminalProgram> watcher = Attach(folder);
        VirtualTerminal& watched = watcher->Screen();
        ASSERT_TRUE(WaitAll(door, {watcher.get()},
                            [&] {
                                return watched.Row(25).find("[HOME] For Help") !=
                                           std::string::npos &&
                                       e2e::SessionRowsDiffer(caller, watched, true).empty();
                            }))
            << e2e::SessionRowsDiffer(caller, watched, true) << "\n"
            << Describe(door, *watcher);
        EXPECT_NE(watched.Row(24).find("RON PRICE"), std::string::npos);
        EXPECT_EQ(watched.CellAt(2, 24).PcBackground(), 7);  // the bar's black on grey
        EXPECT_NE(watched.Row(26).find("you have the keys"), std::string::npos) << watched.Row(26);
        EXPECT_NE(watched.Row(26).find("Ctrl-] detaches"), std::string::npos) << watched.Row(26);
        const std::string before = RepaintedPart(caller);

        // F10 from the watcher: the chat, each side's typing on the other's screen.
        watcher->Send(kF10);
        ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
            return caller.Contains("[ Chat Mode ]") && watched.Contains("[ Chat Mode ]");
        })) << Describe(door, *watcher);
        watcher->Send("Hello caller");
        door.Remote().Send("hi sysop");
        ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
            return caller.Row(1) == "Hello caller" && watched.Row(12) == "hi sysop" &&
                   watched.Row(1) == "Hello caller";
        })) << Describe(door, *watcher);
        EXPECT_TRUE(WaitAll(door, {watcher.get()}, [&] {
            return e2e::SessionRowsDiffer(caller, watched, true).empty();
        })) << e2e::SessionRowsDiffer(caller, watched, true);
        watcher->Send("\x1b");
        ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
            return RepaintedPart(caller) == before && RepaintedPart(watched) == before;
        })) << Describe(door, *watcher);

        // Detached: the door goes on, and the caller got not a byte from it.
        door.Settle(100, kTimeoutMs);
        door.Remote().ClearOutput();
        watcher->Send(kDetach);
        ASSERT_TRUE(watcher->WaitForExit(kTimeoutMs)) << Describe(door, *watcher);
        EXPECT_EQ(watcher->Process().ExitCode(), 0);
        EXPECT_TRUE(watched.Contains("detached from node 4; the door goes on")) << watched.Text();
        EXPECT_FALSE(watched.AlternateScreenUsed() && watched.Contains("[HOME] For Help"));
        EXPECT_TRUE(
            testsupport::SameTerminalMode(watcher->ModeAtStart(), watcher->Terminal().Pty().Mode()))
            << testsupport::DescribeTerminalMode(watcher->Terminal().Pty().Mode());
        door.Settle(200, kTimeoutMs);
        EXPECT_EQ(door.Remote().Output(), "");
        EXPECT_FALSE(door.Process().Poll());

        // Attached again, F9 ends the door: exit 0, the watcher told, the socket gone.
        std::unique_ptr<TerminalProgram> again = Attach(folder);
        ASSERT_TRUE(WaitAll(door, {again.get()}, [&] {
            return again->Screen().Row(26).find("you have") != std::string::npos;
        })) << Describe(door, *again);
        again->Send(kF9);
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << Describe(door, *again);
        EXPECT_EQ(door.Process().ExitCode(), 0);
        ASSERT_TRUE(again->WaitForExit(kTimeoutMs)) << Describe(door, *again);
        EXPECT_EQ(again->Process().ExitCode(), 0);
        EXPECT_TRUE(again->Screen().Contains("the door on node 4 has ended"))
            << again->Screen().Text();
        EXPECT_TRUE(
            testsupport::SameTerminalMode(again->ModeAtStart(), again->Terminal().Pty().Mode()));
        EXPECT_FALSE(Exists(folder.Socket()));
    }
}

TEST(DoorWatch, ASecondWatcherWatchesOnlyUntilTheKeysComeToIt) {
    WatchFolder folder;
    RemoteDoor door(HeadlessDoor(LineKind::kSocket, folder));
    VirtualTerminal& caller = door.Remote().Screen();
    ReachPrompt(door, folder);
    std::unique_ptr<TerminalProgram> first = Attach(folder);
    ASSERT_TRUE(WaitAll(door, {first.get()}, [&] {
        return first->Screen().Row(26).find("you have the keys") != std::string::npos;
    })) << Describe(door, *first);
    std::unique_ptr<TerminalProgram> second = Attach(folder);
    VirtualTerminal& watched = second->Screen();
    ASSERT_TRUE(WaitAll(door, {first.get(), second.get()}, [&] {
        return watched.Row(26).find("watching only") != std::string::npos &&
               watched.Row(25).find("[HOME] For Help") != std::string::npos;
    })) << Describe(door, *second);
    // Who has them, as far as 80 columns go: "USER@TERMINAL has the keys".
    const std::string row = watched.Row(26);
    const std::string told = row.substr(row.find("watching only, ") + 15);
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    const std::string holder = std::string(me->pw_name) + "@";
    EXPECT_EQ(told.substr(0, holder.size()), holder.substr(0, told.size())) << row;

    std::string list;
    ASSERT_EQ(testsupport::RunProgram({DOORWATCH_BIN, "-d", folder.Path()}, &list), 0);
    EXPECT_EQ(list.find("  -\n"), std::string::npos) << "someone has the keys:\n" << list;

    // Its keys go nowhere.
    second->Send(kF10);
    WaitAll(
        door, {first.get(), second.get()}, [] { return false; }, 300);
    EXPECT_FALSE(caller.Contains("[ Chat Mode ]"));

    first->Send(kDetach);
    ASSERT_TRUE(first->WaitForExit(kTimeoutMs));
    ASSERT_TRUE(WaitAll(door, {second.get()}, [&] {
        return watched.Row(26).find("you have the keys") != std::string::npos;
    })) << Describe(door, *second);
    second->Send(kF10);
    ASSERT_TRUE(WaitAll(door, {second.get()}, [&] {
        return caller.Contains("[ Chat Mode ]") && watched.Contains("[ Chat Mode ]");
    })) << Describe(door, *second);
}

TEST(DoorWatch, KillingTheWatcherMidChatLeavesTheDoorAndTheCallerWorking) {
    WatchFolder folder;
    RemoteDoor door(HeadlessDoor(LineKind::kPty, folder));
    VirtualTerminal& caller = door.Remote().Screen();
    ReachPrompt(door, folder);
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig);
        std::unique_ptr<TerminalProgram> watcher = Attach(folder);
        ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
            return watcher->Screen().Row(26).find("you have") != std::string::npos;
        })) << Describe(door, *watcher);
        if (!caller.Contains("[ Chat Mode ]")) watcher->Send(kF10);
        ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
            return watcher->Screen().Contains("[ Chat Mode ]");
        })) << Describe(door, *watcher);
        watcher->Process().Signal(sig);
        ASSERT_TRUE(watcher->WaitForExit(kTimeoutMs));
        if (sig == SIGTERM) {
            // Its terminal is given back as it was.
            EXPECT_TRUE(testsupport::SameTerminalMode(watcher->ModeAtStart(),
                                                      watcher->Terminal().Pty().Mode()));
            EXPECT_TRUE(watcher->Screen().Contains("the door goes on")) << watcher->Screen().Text();
        }
        const std::string typed = sig == SIGTERM ? "still here" : "and still";
        door.Remote().Send(typed);
        ASSERT_TRUE(door.WaitFor([&] { return caller.Contains(typed); }, kTimeoutMs))
            << door.Describe();
        EXPECT_FALSE(door.Process().Poll());
    }

    // A new watcher finds the chat as it is, ends it, and the caller's ENTER ends the door.
    std::unique_ptr<TerminalProgram> watcher = Attach(folder);
    ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
        return watcher->Screen().Contains("and still") &&
               watcher->Screen().Contains("[ Chat Mode ]");
    })) << Describe(door, *watcher);
    watcher->Send("\x1b");
    ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
        return !caller.Contains("[ Chat Mode ]") && caller.Contains("< ENTER >");
    })) << Describe(door, *watcher);
    door.Remote().Send("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
    EXPECT_EQ(door.Process().ExitCode(), 0);
}

TEST(DoorWatch, AltDRunsTheShellOnTheWatchersTerminal) {
    WatchFolder folder;
    DoorSetUp setUp = HeadlessDoor(LineKind::kSocket, folder);
    setUp.env["COMSPEC"] = "/bin/sh";
    RemoteDoor door(setUp);
    VirtualTerminal& caller = door.Remote().Screen();
    ReachPrompt(door, folder);
    std::unique_ptr<TerminalProgram> watcher = Attach(folder);
    VirtualTerminal& watched = watcher->Screen();
    ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
        return watched.Row(26).find("you have") != std::string::npos;
    })) << Describe(door, *watcher);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        watcher->Send(
            "\x1b"
            "d");
        ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
            return watched.Contains("Type EXIT to return to the door") &&
                   caller.Contains("Your sysop has dropped to DOS");
        })) << Describe(door, *watcher);
        // The shell answers on the watcher's terminal, with a terminal of its own.
        watcher->Send("echo shell-$((6*7)); tty -s && echo has-a-tty\r");
        ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
            return watched.Contains("shell-42") && watched.Contains("has-a-tty");
        })) << Describe(door, *watcher);
        watcher->Send("exit\r");
        ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
            return !watched.Contains("shell-42") && watched.Contains("< ENTER >") &&
                   e2e::SessionRowsDiffer(caller, watched, false).empty();
        })) << Describe(door, *watcher);
        EXPECT_FALSE(caller.Contains("shell-42"));
    }
    door.Remote().Send("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
    EXPECT_EQ(door.Process().ExitCode(), 0);
}

TEST(DoorWatch, WatchersBesideTheDoorsOwnScreenShowItAndTypeIntoIt) {
    WatchFolder folder;
    DoorSetUp setUp;
    setUp.example = "sf";
    setUp.line = LineKind::kPty;
    setUp.env["DOORLIB_WATCH_DIR"] = folder.Path();
    RemoteDoor door(setUp);
    VirtualTerminal& console = door.SysopScreen();
    ReachPrompt(door, folder);
    std::unique_ptr<TerminalProgram> watcher = Attach(folder);
    VirtualTerminal& watched = watcher->Screen();
    auto same = [&] { return RowsText(console, 1, 25) == RowsText(watched, 1, 25); };
    ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
        return same() && console.Row(25).find("[HOME] For Help") != std::string::npos;
    })) << Describe(door, *watcher);

    watcher->Send("\x1b[H");  // HOME: the help layout, on both
    ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
        return same() && console.Row(25).find("[F10] Chat Mode") != std::string::npos;
    })) << Describe(door, *watcher);
    door.Press("\x1b[H");  // and back from the door's own keyboard
    ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
        return same() && watched.Row(25).find("[HOME] For Help") != std::string::npos;
    })) << Describe(door, *watcher);
    watcher->Send("\r");  // a local key, as the sysop's ENTER ends the door
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << Describe(door, *watcher);
    EXPECT_EQ(door.Process().ExitCode(), 0);
}

// A door's socket that nobody serves any more is taken over; a live one is never.
TEST(DoorWatch, AStaleSocketIsReplacedAndALiveOneKept) {
    WatchFolder folder;
    ASSERT_EQ(mkdir(folder.Path().c_str(), 0700), 0);
    auto bound = [&](const std::string& path, bool listening) {
        int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        if (listening) {
            EXPECT_EQ(listen(fd, 4), 0);
        }
        return fd;
    };
    // Left behind by a door that was killed: bound, never listening again.
    close(bound(folder.Socket(), false));
    {
        RemoteDoor door(HeadlessDoor(LineKind::kSocket, folder));
        ASSERT_TRUE(door.WaitForCallerText("< ENTER >", kTimeoutMs)) << door.Describe();
        std::string list;
        ASSERT_TRUE(WaitAll(door, {}, [&] {
            testsupport::RunProgram({DOORWATCH_BIN, "-d", folder.Path()}, &list);
            return list.find("RON PRICE") != std::string::npos;
        })) << list;
        EXPECT_NE(list.find("\n4 "), std::string::npos) << list;
        door.Remote().Send("\r");
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs));
    }
    EXPECT_FALSE(Exists(folder.Socket()));

    // Another door listens there: this one takes a name of its own beside it.
    int live = bound(folder.Socket(), true);
    RemoteDoor door(HeadlessDoor(LineKind::kSocket, folder));
    ASSERT_TRUE(door.WaitForCallerText("< ENTER >", kTimeoutMs)) << door.Describe();
    const std::string own = "node4." + std::to_string(door.Process().Pid()) + ".sock";
    ASSERT_TRUE(WaitAll(door, {}, [&] { return Exists(folder.Socket(own)); })) << door.Describe();
    EXPECT_TRUE(Exists(folder.Socket()));
    std::unique_ptr<TerminalProgram> watcher =
        Attach(folder, "4." + std::to_string(door.Process().Pid()));
    ASSERT_TRUE(WaitAll(door, {watcher.get()}, [&] {
        return watcher->Screen().Contains("[HOME] For Help");
    })) << Describe(door, *watcher);
    door.Remote().Send("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs));
    EXPECT_FALSE(Exists(folder.Socket(own)));
    EXPECT_TRUE(Exists(folder.Socket()));
    close(live);
}

// A watcher run as the door starts: once the node's name is there, the door answers on it.
TEST(DoorWatch, TheNodesNameAppearsOnlyOnceTheDoorListens) {
    for (int start = 0; start < 5; ++start) {
        SCOPED_TRACE(start);
        WatchFolder folder;
        RemoteDoor door(HeadlessDoor(LineKind::kSocket, folder));
        const int64_t deadline = testsupport::NowMs() + kTimeoutMs;
        // Looked for as often as the machine lets, so a name that came too early is met.
        while (!Exists(folder.Socket()) && testsupport::NowMs() < deadline) sched_yield();
        int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, folder.Socket().c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        close(fd);
        ASSERT_TRUE(door.WaitForCallerText("< ENTER >", kTimeoutMs)) << door.Describe();
        door.Remote().Send("\r");
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs));
    }
}

// A watcher that stops reading: the door and its caller go on at their own pace, and the
// watcher gets the whole screen once it reads again.
TEST(DoorWatch, AWatcherThatStopsReadingNeverHoldsTheDoor) {
    WatchFolder folder;
    RemoteDoor door(HeadlessDoor(LineKind::kSocket, folder));
    VirtualTerminal& caller = door.Remote().Screen();
    ReachPrompt(door, folder);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, folder.Socket().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const unsigned char attach[] = {'a', 1, 5, 's', 't', 'u', 'c', 'k'};
    ASSERT_EQ(send(fd, attach, sizeof attach, 0), static_cast<ssize_t>(sizeof attach));
    const unsigned char f10[] = {'k', 0, 0x44};
    ASSERT_EQ(send(fd, f10, sizeof f10, 0), static_cast<ssize_t>(sizeof f10));
    ASSERT_TRUE(door.WaitFor([&] { return caller.Contains("[ Chat Mode ]"); }, kTimeoutMs))
        << door.Describe();

    // Far more screens than the socket holds, each waited for on the caller's side.
    for (int i = 0; i < 400; ++i) {
        std::string line = "line " + std::to_string(i) + "\r";
        door.Remote().Send(line);
        ASSERT_TRUE(
            door.WaitFor([&] { return caller.Contains("line " + std::to_string(i)); }, kTimeoutMs))
            << i << "\n"
            << door.Describe();
    }
    // Reading again: screens that were kept, then the whole screen as it is now.
    // Then every screen after it, until the door has nothing more to show.
    int wholeScreens = 0;             // the first came with the welcome
    std::string cells(25 * 80, ' ');  // characters only, code page 437
    unsigned char message[4096];
    int64_t deadline = testsupport::NowMs() + kTimeoutMs;
    int64_t quietSince = testsupport::NowMs();
    while (testsupport::NowMs() < deadline &&
           (wholeScreens < 2 || testsupport::NowMs() - quietSince < 200)) {
        ssize_t n = recv(fd, message, sizeof message, MSG_DONTWAIT);
        if (n < 0) {
            door.WaitFor([] { return false; }, 5);
            continue;
        }
        ASSERT_GE(n, 9);
        quietSince = testsupport::NowMs();
        if (message[0] != 's') continue;
        if (message[1] == 1 && ++wholeScreens == 2) {
            ASSERT_EQ(n, 9 + 25 * 160);
        }
        uint32_t mask = message[5] | message[6] << 8 | message[7] << 16 | message[8] << 24;
        const unsigned char* row = message + 9;
        for (int r = 0; r < 25; ++r) {
            if (!(mask & (1U << r))) continue;
            for (int c = 0; c < 80; ++c) cells[r * 80 + c] = static_cast<char>(row[c * 2]);
            row += 160;
        }
    }
    EXPECT_EQ(wholeScreens, 2);
    door.Settle(100, kTimeoutMs);
    std::string callerRows;
    for (int row = 1; row <= 23; ++row) callerRows += caller.RowCp437(row);
    EXPECT_EQ(cells.substr(0, 23 * 80), callerRows);
    close(fd);
    EXPECT_FALSE(door.Process().Poll());
}

// The door's own folder: doorwatch of another user neither reaches it nor trusts it
// opened up by hand, and the door itself refuses that user's connection; the door goes on.
int ConnectAndReadRefusal(void* context) {
    const std::string& path = *static_cast<const std::string*>(context);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kTimeoutMs) != 1) return 2;
    char message[256] = {};
    ssize_t n = recv(fd, message, sizeof message - 1, 0);
    const std::string expected = "only the door's own user or root may watch it";
    if (n < 2 || message[0] != 'n' || std::string(message + 2, n - 2) != expected) return 3;
    return 0;
}

TEST(DoorWatch, AnotherUserIsRefused) {
    std::optional<testsupport::LocalUser> other = testsupport::OtherLocalUser();
    if (!other) GTEST_SKIP() << testsupport::kNeedsRoot;
    WatchFolder folder;
    RemoteDoor door(HeadlessDoor(LineKind::kPty, folder));
    ReachPrompt(door, folder);
    testsupport::TempDir stage;
    const std::string staged = testsupport::StagedForOthers(DOORWATCH_BIN, stage);
    auto asOther = [&](std::vector<std::string> args) {
        ChildOptions o = DoorWatch(folder, std::move(args));
        o.program = staged;
        o.runAs = *other;
        return std::make_unique<TerminalProgram>(o, 26, 80);
    };

    // As the door leaves them: the folder keeps the other user out.
    std::unique_ptr<TerminalProgram> out = asOther({folder.Socket()});
    ASSERT_TRUE(out->WaitForExit(kTimeoutMs)) << out->Screen().Text();
    EXPECT_EQ(out->Process().ExitCode(), 1);
    EXPECT_NE(Joined(out->Screen())
                  .find("refused, not attached: " + folder.Path() +
                        " cannot be reached: Permission denied"),
              std::string::npos)
        << out->Screen().Text();

    // Looking in their own places, the other user is told whose door runs, not that none
    // does: the door runs as root here.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"4"}}) {
        ChildOptions o = DoorWatch(folder, args);
        o.program = staged;
        o.runAs = *other;
        o.env.erase("DOORLIB_WATCH_DIR");
        o.unset = {"DOORLIB_WATCH_DIR", "XDG_RUNTIME_DIR"};
        TerminalProgram plain(o, 26, 80);
        ASSERT_TRUE(plain.WaitForExit(kTimeoutMs)) << plain.Screen().Text();
        EXPECT_EQ(plain.Process().ExitCode(), args.empty() ? 0 : 1);
        const std::string shown = Joined(plain.Screen());
        EXPECT_NE(shown.find(args.empty() ? "No door of yours is running"
                                          : "no door of yours is running on node 4"),
                  std::string::npos)
            << plain.Screen().Text();
        EXPECT_NE(shown.find("A door runs as user root: only root may watch it"), std::string::npos)
            << plain.Screen().Text();
    }

    // Opened up by hand: doorwatch does not trust such a folder...
    ASSERT_EQ(chmod(folder.dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.Socket().c_str(), 0666), 0);
    std::unique_ptr<TerminalProgram> refused = asOther({folder.Socket()});
    ASSERT_TRUE(WaitAll(door, {refused.get()}, [&] { return refused->Process().Poll(); }))
        << refused->Screen().Text();
    EXPECT_EQ(refused->Process().ExitCode(), 1);
    EXPECT_NE(Joined(refused->Screen())
                  .find("refused, not attached: " + folder.Path() +
                        " is open to other users (mode 0755), where a watch folder is 0700"),
              std::string::npos)
        << refused->Screen().Text();
    EXPECT_TRUE(
        testsupport::SameTerminalMode(refused->ModeAtStart(), refused->Terminal().Pty().Mode()));
    // ...and the door refuses the other user's connection itself.
    std::string socketPath = folder.Socket();
    EXPECT_EQ(testsupport::RunAs(*other, ConnectAndReadRefusal, &socketPath), 0);

    // The door goes on, and its own user gets in once the folder is its alone again.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0700), 0);
    std::unique_ptr<TerminalProgram> own = Attach(folder);
    ASSERT_TRUE(WaitAll(door, {own.get()}, [&] {
        return own->Screen().Contains("[HOME] For Help");
    })) << Describe(door, *own);
    door.Remote().Send("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
    EXPECT_EQ(door.Process().ExitCode(), 0);
}

}  // namespace
