// The watch folder's rules: which folder, how it is made and checked, the socket names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/host/watch/WatchFolder.h"
#include "tests/support/TempDir.h"

namespace {

using pc::host::ChooseWatchFolder;
using pc::host::ParseWatchSocketName;
using pc::host::PrepareWatchFolder;
using pc::host::WatchPlace;
using pc::host::WatchPlacesToSearch;
using pc::host::WatchSetting;

TEST(WatchFolder, TheSettingThenTheRuntimeFolderThenAFallbackPerUser) {
    const struct {
        const char* watchDir;
        const char* runtimeDir;
        uid_t uid;
        bool enabled;
        const char* folder;
        bool given;
    } cases[] = {
        {"none", "/run/user/1000", 1000, false, "", false},
        {"/srv/bbs/watch/", "/run/user/1000", 1000, true, "/srv/bbs/watch", true},
        {"", "/run/user/1000", 1000, true, "/run/user/1000/beckon", false},
        {"", "", 1000, true, "/tmp/beckon-1000", false},
        {"", "relative/dir", 1000, true, "/tmp/beckon-1000", false},  // not a folder to trust
        {"", "", 0, true, "/run/beckon", false},
        {"", "/run/user/0", 0, true, "/run/user/0/beckon", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.watchDir) + " | " + c.runtimeDir);
        WatchSetting s = ChooseWatchFolder(c.watchDir, c.runtimeDir, c.uid);
        EXPECT_EQ(s.enabled, c.enabled);
        if (c.enabled) {
            EXPECT_EQ(s.folder, c.folder);
            EXPECT_EQ(s.given, c.given);
        }
    }
}

TEST(WatchFolder, DoorwatchLooksWhereADoorWithoutThisEnvironmentWouldBe) {
    using Names = WatchPlace::Names;
    WatchSetting own = ChooseWatchFolder("", "/run/user/1000", 1000);
    EXPECT_EQ(WatchPlacesToSearch(own, 1000),
              (std::vector<WatchPlace>{{"/run/user/1000/beckon", Names::kParentOwner, 0},
                                       {"/tmp/beckon-1000", Names::kUser, 1000}}));
    // A given folder names its owner; a user's door may have made its own inside.
    WatchSetting given = ChooseWatchFolder("/srv/w", "/run/user/1000", 1000);
    EXPECT_EQ(WatchPlacesToSearch(given, 1000),
              (std::vector<WatchPlace>{{"/srv/w", Names::kOwner, 0},
                                       {"/srv/w/beckon-1000", Names::kUser, 1000}}));
    EXPECT_TRUE(WatchPlacesToSearch(ChooseWatchFolder("none", "", 1000), 1000).empty());

    // Root looks in every user's folder inside a given one, each naming its user.
    testsupport::TempDir dir;
    for (const char* name : {"beckon-1000", "beckon-0", "beckon-x", "beckon-01", "other"})
        ASSERT_EQ(mkdir(dir.File(name).c_str(), 0700), 0) << name;
    ASSERT_EQ(symlink("/", dir.File("beckon-7").c_str()), 0);  // listed, to be refused
    EXPECT_EQ(WatchPlacesToSearch(ChooseWatchFolder(dir.Path(), "", 0), 0),
              (std::vector<WatchPlace>{{dir.Path(), Names::kOwner, 0},
                                       {dir.File("beckon-0"), Names::kUser, 0},
                                       {dir.File("beckon-1000"), Names::kUser, 1000},
                                       {dir.File("beckon-7"), Names::kUser, 7}}));
}

TEST(WatchFolder, ASocketsFolderNamesTheUserItsPlaceSays) {
    using Names = WatchPlace::Names;
    const std::vector<WatchPlace> places = {{"/run/user/1000/beckon", Names::kParentOwner, 0},
                                            {"/srv/w", Names::kOwner, 0}};
    const struct {
        const char* folder;
        WatchPlace place;
    } cases[] = {
        {"/run/user/1000/beckon", {"/run/user/1000/beckon", Names::kParentOwner, 0}},
        {"/srv/w", {"/srv/w", Names::kOwner, 0}},
        {"/srv/w/beckon-1001", {"/srv/w/beckon-1001", Names::kUser, 1001}},
        {"/tmp/beckon-1002", {"/tmp/beckon-1002", Names::kUser, 1002}},
        {"/run/user/1003/beckon", {"/run/user/1003/beckon", Names::kUser, 1003}},
        {"/run/beckon", {"/run/beckon", Names::kUser, 0}},
        {"/tmp/beckon-x", {"/tmp/beckon-x", Names::kOwner, 0}},
        {"/home/sysop/watch", {"/home/sysop/watch", Names::kOwner, 0}},
        {"/run/user/x/beckon", {"/run/user/x/beckon", Names::kOwner, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(pc::host::PlaceOfFolder(c.folder, places), c.place);
    }
}

TEST(WatchFolder, SocketNamesSayTheNode) {
    EXPECT_EQ(pc::host::WatchSocketName(1), "node1.sock");
    EXPECT_EQ(pc::host::WatchSocketName(-2, 4321), "node-2.4321.sock");
    const struct {
        const char* name;
        bool ok;
        int node;
        pid_t pid;
    } cases[] = {
        {"node1.sock", true, 1, 0},           {"node250.sock", true, 250, 0},
        {"node4.12345.sock", true, 4, 12345}, {"node-3.sock", true, -3, 0},
        {"node0.sock", true, 0, 0},           {"node32767.sock", true, 32767, 0},
        {"node.sock", false, 0, 0},           {"nodeX.sock", false, 0, 0},
        {"node01.sock", false, 0, 0},         {"node1.0.sock", false, 0, 0},
        {"node1..sock", false, 0, 0},         {"node1.sock.tmp", false, 0, 0},
        {"node-0.sock", false, 0, 0},         {"node40000.sock", false, 0, 0},
        {"node1.x.sock", false, 0, 0},        {"Node1.sock", false, 0, 0},
        {"node1 .sock", false, 0, 0},         {".node1.sock", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int node = 99;
        pid_t pid = 99;
        EXPECT_EQ(ParseWatchSocketName(c.name, &node, &pid), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(node, c.node);
        EXPECT_EQ(pid, c.pid);
        EXPECT_EQ(pc::host::WatchSocketName(node, pid), c.name);
    }
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The door's folder: made for its user alone, or one of theirs already so; never a
// change to a folder it did not make. In a named folder that is not the user's alone
// (a shared one such as /tmp), a folder of its own inside.
TEST(WatchFolder, TheDoorUsesOnlyAFolderOfItsUsersAloneAndChangesNoOther) {
    const uid_t me = geteuid();
    const std::string own = pc::host::UserWatchFolderName(me);
    enum Kind { kNone, kFolder, kLink, kFile };
    const struct {
        const char* what;
        bool given;
        Kind there;        // what is at the named path before
        mode_t mode;       // its mode
        uid_t uid;         // the door's user, as told
        Kind inside;       // what is at NAMED/beckon-UID before
        const char* used;  // "" refused; "." the named folder; "own" the one inside
        const char* error;
        mode_t usedMode;
    } cases[] = {
        {"made", false, kNone, 0, me, kNone, ".", "", 0700},
        {"the door's own", false, kFolder, 0700, me, kNone, ".", "", 0700},
        {"ours, opened up", false, kFolder, 0755, me, kNone, "",
         "is open to other users (mode 0755)", 0},
        {"another user's", false, kFolder, 0700, me + 1, kNone, "", "belongs to another user", 0},
        {"a link", false, kLink, 0, me, kNone, "", "not a folder", 0},
        {"a file", false, kFile, 0600, me, kNone, "", "not a folder", 0},
        {"named, missing", true, kNone, 0, me, kNone, ".", "", 0700},
        {"named, ours alone", true, kFolder, 0700, me, kNone, ".", "", 0700},
        {"named, shared", true, kFolder, 01777, me, kNone, "own", "", 0700},
        {"named, open to read", true, kFolder, 0755, me, kNone, "own", "", 0700},
        {"named, own inside already", true, kFolder, 01777, me, kFolder, "own", "", 0700},
        {"named, a link", true, kLink, 0, me, kNone, "", "not a folder", 0},
        {"named, another user's", true, kFolder, 0700, me + 1, kNone, "", "belongs to another user",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string named = dir.File("watch");
        if (c.there == kFolder) {
            ASSERT_EQ(mkdir(named.c_str(), 0700), 0);
            ASSERT_EQ(chmod(named.c_str(), c.mode), 0);
        } else if (c.there == kLink) {
            ASSERT_EQ(mkdir(dir.File("target").c_str(), 0700), 0);
            ASSERT_EQ(symlink(dir.File("target").c_str(), named.c_str()), 0);
        } else if (c.there == kFile) {
            dir.Write("watch", "x");
        }
        const std::string inside = named + "/" + pc::host::UserWatchFolderName(c.uid);
        if (c.inside == kFolder) {
            ASSERT_EQ(mkdir(inside.c_str(), 0700), 0);
        }

        WatchSetting setting;
        setting.folder = named;
        setting.given = c.given;
        std::string folder, error;
        mode_t umaskBefore = umask(0277);  // the door's umask takes no say in the mode
        struct stat seen {};
        int fd = PrepareWatchFolder(setting, c.uid, &folder, &error, &seen);
        umask(umaskBefore);
        if (c.there == kFolder) {
            EXPECT_EQ(ModeOf(named), c.mode);
        }
        if (std::string(c.used).empty()) {
            EXPECT_LT(fd, 0);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            if (fd >= 0) close(fd);
            continue;
        }
        ASSERT_GE(fd, 0) << error;
        EXPECT_EQ(folder, std::string(c.used) == "." ? named : inside);
        EXPECT_EQ(ModeOf(folder), c.usedMode);
        struct stat viaFd {
        }, viaPath{};
        ASSERT_EQ(fstat(fd, &viaFd), 0);
        ASSERT_EQ(lstat(folder.c_str(), &viaPath), 0);
        EXPECT_EQ(viaFd.st_ino, viaPath.st_ino);
        EXPECT_EQ(seen.st_ino, viaFd.st_ino);
        EXPECT_EQ(seen.st_dev, viaFd.st_dev);
        EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        // A path through the descriptor reaches the folder it was opened on, and only that.
        std::string through;
        struct stat elsewhere = seen;
        elsewhere.st_ino ^= 1;
        EXPECT_FALSE(pc::host::PathThroughDescriptor(fd, elsewhere, "x", &through));
        ASSERT_TRUE(pc::host::PathThroughDescriptor(fd, "x", &through));
        std::string throughSeen;
        ASSERT_TRUE(pc::host::PathThroughDescriptor(fd, seen, "x", &throughSeen));
        EXPECT_EQ(throughSeen, through);
        ASSERT_EQ(rename(folder.c_str(), dir.File("moved").c_str()), 0);
        std::ofstream(through) << "here";
        EXPECT_EQ(dir.Read("moved/x"), "here");
        close(fd);
    }

    std::string folder, error;
    WatchSetting relative;
    relative.folder = "relative";
    EXPECT_LT(PrepareWatchFolder(relative, me, &folder, &error), 0);
    EXPECT_NE(error.find("not an absolute path"), std::string::npos) << error;
    // Only the last part is made.
    testsupport::TempDir dir;
    WatchSetting deep;
    deep.folder = dir.File("no/such");
    EXPECT_LT(PrepareWatchFolder(deep, me, &folder, &error), 0);
    deep.given = true;
    EXPECT_LT(PrepareWatchFolder(deep, me, &folder, &error), 0);
}

}  // namespace
