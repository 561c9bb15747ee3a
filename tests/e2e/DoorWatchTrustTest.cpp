// Whom doorwatch trusts: folders and sockets another local user made are listed as
// refused and never attached, handed a terminal or removed; the list names each door's
// user; a door never changes a shared folder; and a door gets a terminal for its shell
// once per ALT+D, never because it asks.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/FakeWatchDoor.h"
#include "tests/e2e/RemoteDoor.h"
#include "tests/support/Clock.h"
#include "tests/support/Tmux.h"

namespace {

using e2e::FakeWatchDoor;
using e2e::RemoteDoor;
using testsupport::ChildOptions;
using testsupport::LocalUser;
using testsupport::TerminalProgram;

constexpr int kTimeoutMs = 10000;
const LocalUser kNobody{65534, 65534, "nobody"};

std::string Name(uid_t uid) {
    passwd* pw = getpwuid(uid);
    return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

std::string Who(uid_t uid) {
    passwd* pw = getpwuid(uid);
    return pw != nullptr ? std::string(pw->pw_name) + " (uid " + std::to_string(uid) + ")"
                         : "uid " + std::to_string(uid);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A folder every user may make things in, as /tmp.
std::string SharedFolder(const testsupport::TempDir& dir) {
    chmod(dir.Path().c_str(), 01777);
    return dir.Path();
}

e2e::DoorSetUp HeadlessDoor(const std::string& watchDir) {
    e2e::DoorSetUp setUp;
    setUp.example = "sf";  // node 4, caller RON PRICE
    setUp.line = e2e::LineKind::kSocket;
    setUp.env["DOORLIB_CONSOLE"] = "none";
    setUp.env["DOORLIB_WATCH_DIR"] = watchDir;
    return setUp;
}

std::unique_ptr<TerminalProgram> DoorWatch(std::vector<std::string> args) {
    ChildOptions o;
    o.program = DOORWATCH_BIN;
    o.args = std::move(args);
    o.env["TERM"] = "xterm-256color";
    o.unset = {"DOORLIB_WATCH_DIR"};
    return std::make_unique<TerminalProgram>(o, 26, 80);
}

// The rows of a screen run together at full width, for messages that wrap.
std::string Joined(TerminalProgram& program) {
    std::string text;
    auto& screen = program.Screen();
    for (int row = 1; row <= screen.Rows(); ++row) {
        for (int column = 1; column <= screen.Columns(); ++column)
            text += screen.CellAt(column, row).utf8;
    }
    return text;
}

// Reads the door (if any) and the watchers until the condition holds.
bool WaitAll(RemoteDoor* door, const std::vector<TerminalProgram*>& watchers,
             const std::function<bool()>& condition, int timeoutMs = kTimeoutMs) {
    int64_t deadline = testsupport::NowMs() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (testsupport::NowMs() >= deadline) return false;
        if (door != nullptr) door->WaitFor(condition, 5);
        for (TerminalProgram* w : watchers) {
            w->Terminal().Pump(5);
            w->Process().Poll();
        }
    }
}

// doorwatch run to its end on a terminal of its own; its exit code, with what it showed.
int RunDoorWatch(const std::vector<std::string>& args, std::string* shown) {
    std::unique_ptr<TerminalProgram> run = DoorWatch(args);
    bool ended = run->WaitForExit(kTimeoutMs);
    run->Terminal().Pump(20);
    *shown = Joined(*run);
    return ended ? run->Process().ExitCode() : -1;
}

// Runs fn as user; what fn returns, or -1.
int AsUser(const LocalUser& user, const std::function<int()>& fn) {
    std::function<int()> copy = fn;
    return testsupport::RunAs(
        user, [](void* context) { return (*static_cast<std::function<int()>*>(context))(); },
        &copy);
}

// Someone else made the folder the sysop's door would use (here root's, in a shared
// folder: DIR/beckon-0) before the door came: doorwatch names it as refused, with why,
// and neither connects to what is in it nor removes anything.
TEST(DoorWatchTrust, AFolderAnotherUserMadeIsListedRefusedAndNeverTouched) {
    std::optional<LocalUser> other = testsupport::OtherLocalUser();
    if (!other) GTEST_SKIP() << testsupport::kNeedsRoot;
    const struct {
        const char* what;
        bool link;
        mode_t mode;
        std::string reason;
    } cases[] = {
        {"the other user's folder", false, 0700,
         "belongs to " + Who(other->uid) + ", not to " + Who(0) + "; holds node4.sock, node6.sock"},
        {"open to all", false, 0777,
         "belongs to " + Who(other->uid) + ", not to " + Who(0) + "; holds node4.sock, node6.sock"},
        {"a link to the other user's folder", true, 0700, "is a link, not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string shared = SharedFolder(dir);
        const std::string taken = shared + "/beckon-0";
        const std::string real = c.link ? shared + "/elsewhere" : taken;
        ASSERT_EQ(AsUser(*other,
                         [&] {
                             if (mkdir(real.c_str(), 0700) != 0) return 1;
                             if (chmod(real.c_str(), c.mode) != 0) return 2;
                             return c.link && symlink(real.c_str(), taken.c_str()) != 0 ? 3 : 0;
                         }),
                  0);
        FakeWatchDoor live({.path = real + "/node4.sock", .listenAs = *other, .speaks = true});
        FakeWatchDoor stale({.path = real + "/node6.sock", .listenAs = *other, .listen = false});
        ASSERT_TRUE(live.Ready(kTimeoutMs));
        ASSERT_TRUE(stale.Ready(kTimeoutMs));

        std::string list;
        ASSERT_EQ(testsupport::RunProgram({DOORWATCH_BIN, "-d", shared}, &list), 0) << list;
        EXPECT_NE(list.find("No door is running"), std::string::npos) << list;
        EXPECT_NE(list.find("Refused, never attached:\n  " + taken + ": " + c.reason + "\n"),
                  std::string::npos)
            << list;
        EXPECT_EQ(list.find("FAKE CALLER"), std::string::npos) << list;

        std::string shown;
        EXPECT_EQ(RunDoorWatch({"-d", shared, "4"}, &shown), 1) << shown;
        EXPECT_NE(shown.find("no door is running on node 4"), std::string::npos) << shown;
        EXPECT_NE(shown.find("refused, never attached: " + taken + ": "), std::string::npos)
            << shown;
        // Named by its path: refused all the same.
        EXPECT_EQ(RunDoorWatch({taken + "/node4.sock"}, &shown), 1) << shown;
        EXPECT_NE(shown.find("refused, not attached: " + taken + " "), std::string::npos) << shown;

        EXPECT_EQ(live.Count("connected"), 0) << live.Events();
        EXPECT_EQ(stale.Count("connected"), 0) << stale.Events();
        EXPECT_TRUE(Exists(real + "/node6.sock"));
        EXPECT_TRUE(Exists(real + "/node4.sock"));
    }
}

// Root watches every user's doors: the list says whose each is, a node number two doors
// share is not guessed at, and a socket whose door runs as a third user is refused.
TEST(DoorWatchTrust, RootsListNamesEachDoorsUserAndRefusesAThirdUsersSocket) {
    std::optional<LocalUser> other = testsupport::OtherLocalUser();
    if (!other) GTEST_SKIP() << testsupport::kNeedsRoot;
    testsupport::TempDir dir;
    const std::string shared = SharedFolder(dir);
    const std::string theirs = shared + "/beckon-" + std::to_string(other->uid);
    ASSERT_EQ(AsUser(*other, [&] { return mkdir(theirs.c_str(), 0700); }), 0);
    FakeWatchDoor fake({.path = theirs + "/node4.sock", .listenAs = *other, .speaks = true});
    FakeWatchDoor third({.path = theirs + "/node5.sock", .listenAs = kNobody, .speaks = true});
    ASSERT_TRUE(fake.Ready(kTimeoutMs));
    ASSERT_TRUE(third.Ready(kTimeoutMs));
    RemoteDoor door(HeadlessDoor(shared));
    const std::string own = shared + "/beckon-0";
    ASSERT_TRUE(WaitAll(&door, {}, [&] { return Exists(own + "/node4.sock"); })) << door.Describe();
    EXPECT_EQ(ModeOf(shared), 01777u);

    std::string list;
    ASSERT_TRUE(WaitAll(&door, {}, [&] {
        testsupport::RunProgram({DOORWATCH_BIN, "-d", shared}, &list);
        return list.find("RON PRICE") != std::string::npos;
    })) << list;
    EXPECT_NE(list.find("NODE    USER      CALLER"), std::string::npos) << list;
    EXPECT_NE(list.find("\n4       root      RON PRICE"), std::string::npos) << list;
    const std::string theirName = Name(other->uid);
    EXPECT_NE(list.find("\n4       " + theirName +
                        std::string(theirName.size() < 9 ? 9 - theirName.size() : 0, ' ') +
                        " FAKE CALLER"),
              std::string::npos)
        << list;
    EXPECT_NE(list.find("  " + theirs + "/node5.sock: its door runs as " + Who(kNobody.uid) +
                        ", not as " + Who(other->uid) + " or root\n"),
              std::string::npos)
        << list;

    std::string shown;
    EXPECT_EQ(RunDoorWatch({"-d", shared, "4"}, &shown), 1) << shown;
    EXPECT_NE(shown.find("2 doors run on node 4; name one of them"), std::string::npos) << shown;
    EXPECT_NE(shown.find("doorwatch " + own + "/node4.sock   (user root)"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("doorwatch " + theirs + "/node4.sock   (user " + theirName + ")"),
              std::string::npos)
        << shown;
    EXPECT_EQ(RunDoorWatch({"-d", shared, "5"}, &shown), 1) << shown;
    EXPECT_NE(shown.find("no door is running on node 5"), std::string::npos) << shown;
    EXPECT_NE(shown.find("refused, never attached: " + theirs + "/node5.sock: its door runs as"),
              std::string::npos)
        << shown;
    EXPECT_EQ(RunDoorWatch({theirs + "/node5.sock"}, &shown), 1) << shown;
    EXPECT_NE(shown.find("refused, not attached: its door runs as " + Who(kNobody.uid)),
              std::string::npos)
        << shown;
    // Asked who it is, the third user's door was told nothing.
    EXPECT_EQ(third.Events().find("message"), std::string::npos) << third.Events();
    EXPECT_EQ(fake.Count("message a"), 0) << fake.Events();

    // Each is reached by its path, and says whose it is when it is not the watcher's.
    std::unique_ptr<TerminalProgram> real = DoorWatch({own + "/node4.sock"});
    ASSERT_TRUE(WaitAll(&door, {real.get()}, [&] {
        return real->Screen().Contains("[HOME] For Help") &&
               real->Screen().Row(26).find("doorwatch: node 4 - ") != std::string::npos;
    })) << real->Screen().Text();
    real->Send("\x1d");
    ASSERT_TRUE(real->WaitForExit(kTimeoutMs));
    std::unique_ptr<TerminalProgram> theirsAttached = DoorWatch({theirs + "/node4.sock"});
    ASSERT_TRUE(WaitAll(&door, {theirsAttached.get()}, [&] {
        return theirsAttached->Screen().Contains("READY FAKE CALLER") &&
               theirsAttached->Screen().Row(26).find("node 4 (user " + theirName + ")") !=
                   std::string::npos;
    })) << theirsAttached->Screen().Text();
    EXPECT_EQ(fake.Count("terminal"), 0) << fake.Events();
    EXPECT_EQ(third.Events().find("message"), std::string::npos) << third.Events();
    EXPECT_TRUE(Exists(theirs + "/node5.sock"));
    door.Remote().Send("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
}

// DOORLIB_WATCH_DIR naming a folder others share (as /tmp): the door leaves its mode as it
// is and puts its socket in a folder of its own inside, where doorwatch finds it.
TEST(DoorWatchTrust, ADoorGivenASharedFolderLeavesItAloneAndWorksInOneOfItsOwn) {
    testsupport::TempDir dir;
    const std::string shared = SharedFolder(dir);
    const std::string own = shared + "/beckon-" + std::to_string(geteuid());
    RemoteDoor door(HeadlessDoor(shared));
    ASSERT_TRUE(door.WaitForCallerText("< ENTER >", kTimeoutMs)) << door.Describe();
    ASSERT_TRUE(WaitAll(&door, {}, [&] { return Exists(own + "/node4.sock"); })) << door.Describe();
    EXPECT_EQ(ModeOf(shared), 01777u);
    EXPECT_EQ(ModeOf(own), 0700u);
    EXPECT_FALSE(Exists(shared + "/node4.sock"));

    ChildOptions o;
    o.program = DOORWATCH_BIN;
    o.args = {"4"};
    o.env["TERM"] = "xterm-256color";
    o.env["DOORLIB_WATCH_DIR"] = shared;
    TerminalProgram watcher(o, 26, 80);
    ASSERT_TRUE(WaitAll(&door, {&watcher}, [&] {
        return watcher.Screen().Contains("[HOME] For Help") &&
               watcher.Screen().Row(26).find("you have the keys") != std::string::npos;
    })) << watcher.Screen().Text();
    door.Remote().Send("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
    EXPECT_FALSE(Exists(own + "/node4.sock"));
    EXPECT_EQ(ModeOf(shared), 01777u);
}

// A door gets a terminal for its shell when the sysop presses ALT+D, one a press; saying
// that a shell starts or ends, or hanging one up, brings it none.
TEST(DoorWatchTrust, TheShellsTerminalGoesOncePerAltDAndNeverWhenTheDoorAsks) {
    testsupport::TempDir dir;
    const std::string folder = dir.File("watch");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    FakeWatchDoor fake({.path = folder + "/node4.sock", .listenAs = std::nullopt, .speaks = true});
    ASSERT_TRUE(fake.Ready(kTimeoutMs));
    std::unique_ptr<TerminalProgram> watcher = DoorWatch({"-d", folder, "4"});
    auto& screen = watcher->Screen();
    auto wait = [&](const std::function<bool()>& condition) {
        return WaitAll(nullptr, {watcher.get()}, condition);
    };
    ASSERT_TRUE(wait([&] { return screen.Contains("READY FAKE CALLER"); })) << screen.Text();
    EXPECT_EQ(fake.Count("message a"), 1) << fake.Events();

    // A key after the door's asking comes behind whatever doorwatch sent for it.
    int keys = 0;
    auto askThenKey = [&](const std::string& mark) {
        fake.AskForTerminals(mark);
        EXPECT_TRUE(wait([&] { return screen.Contains(mark); })) << screen.Text();
        watcher->Send("z");
        ++keys;
        EXPECT_TRUE(wait([&] { return fake.Count("key 122 44") == keys; })) << fake.Events();
    };
    askThenKey("ASKED-1");
    EXPECT_EQ(fake.Count("terminal"), 0) << fake.Events();

    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        watcher->Send(
            "\x1b"
            "d");
        ASSERT_TRUE(wait([&] { return fake.Count("key 0 32") == press; })) << fake.Events();
        EXPECT_EQ(fake.Count("terminal"), press) << fake.Events();
        // The terminal came ahead of its key.
        const std::string& events = fake.Events();
        EXPECT_LT(events.rfind("terminal"), events.rfind("key 0 32")) << events;
        askThenKey("ASKED-" + std::to_string(press + 1));
        EXPECT_EQ(fake.Count("terminal"), press) << fake.Events();
    }
    watcher->Send("\x1d");
    ASSERT_TRUE(watcher->WaitForExit(kTimeoutMs));
    EXPECT_EQ(watcher->Process().ExitCode(), 0);
}

}  // namespace
