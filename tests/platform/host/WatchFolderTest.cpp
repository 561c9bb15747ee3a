// The watch folder's rules: which folder, how it is made and checked, the socket names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/WatchFolder.h"
#include "tests/support/TempDir.h"

namespace {

using pc::host::ChooseWatchFolder;
using pc::host::ParseWatchSocketName;
using pc::host::PrepareWatchFolder;
using pc::host::WatchSetting;

TEST(WatchFolder, TheSettingThenTheRuntimeFolderThenAFallbackPerUser) {
    const struct {
        const char* watchDir;
        const char* runtimeDir;
        uid_t uid;
        bool enabled;
        const char* folder;
    } cases[] = {
        {"none", "/run/user/1000", 1000, false, ""},
        {"/srv/bbs/watch/", "/run/user/1000", 1000, true, "/srv/bbs/watch"},
        {"", "/run/user/1000", 1000, true, "/run/user/1000/beckon"},
        {"", "", 1000, true, "/tmp/beckon-1000"},
        {"", "relative/dir", 1000, true, "/tmp/beckon-1000"},  // not a folder to trust
        {"", "", 0, true, "/run/beckon"},
        {"", "/run/user/0", 0, true, "/run/user/0/beckon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.watchDir) + " | " + c.runtimeDir);
        WatchSetting s = ChooseWatchFolder(c.watchDir, c.runtimeDir, c.uid);
        EXPECT_EQ(s.enabled, c.enabled);
        if (c.enabled) {
            EXPECT_EQ(s.folder, c.folder);
        }
    }
}

TEST(WatchFolder, DoorwatchLooksWhereADoorWithoutThisEnvironmentWouldBe) {
    WatchSetting own = ChooseWatchFolder("", "/run/user/1000", 1000);
    EXPECT_EQ(pc::host::WatchFoldersToSearch(own, false, 1000),
              (std::vector<std::string>{"/run/user/1000/beckon", "/tmp/beckon-1000"}));
    WatchSetting given = ChooseWatchFolder("/srv/w", "/run/user/1000", 1000);
    EXPECT_EQ(pc::host::WatchFoldersToSearch(given, true, 1000),
              std::vector<std::string>{"/srv/w"});
    EXPECT_TRUE(
        pc::host::WatchFoldersToSearch(ChooseWatchFolder("none", "", 1000), true, 1000).empty());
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

TEST(WatchFolder, MadeForItsOwnerAloneAndRefusedWhenItIsNotTheirs) {
    testsupport::TempDir dir;
    std::string error;
    mode_t umaskBefore = umask(0);
    std::string made = dir.File("made");
    EXPECT_TRUE(PrepareWatchFolder(made, geteuid(), &error)) << error;
    umask(umaskBefore);
    EXPECT_EQ(ModeOf(made), 0700u);

    // Ours but opened up: tightened again.
    ASSERT_EQ(chmod(made.c_str(), 0755), 0);
    EXPECT_TRUE(PrepareWatchFolder(made, geteuid(), &error)) << error;
    EXPECT_EQ(ModeOf(made), 0700u);

    // Someone else's: left as it is.
    ASSERT_EQ(chmod(made.c_str(), 0755), 0);
    EXPECT_FALSE(PrepareWatchFolder(made, geteuid() + 1, &error));
    EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
    EXPECT_EQ(ModeOf(made), 0755u);

    // A link, even to a folder of ours, a file, and a relative path are no folders to use.
    std::string link = dir.File("link");
    ASSERT_EQ(symlink(made.c_str(), link.c_str()), 0);
    EXPECT_FALSE(PrepareWatchFolder(link, geteuid(), &error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
    dir.Write("file", "x");
    EXPECT_FALSE(PrepareWatchFolder(dir.File("file"), geteuid(), &error));
    EXPECT_FALSE(PrepareWatchFolder("relative", geteuid(), &error));
    // Only the last part is made.
    EXPECT_FALSE(PrepareWatchFolder(dir.File("no/such"), geteuid(), &error));
}

}  // namespace
