// Which watch folders and doors doorwatch trusts, checked on what it opened.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/TempDir.h"
#include "tools/doorwatch/FolderTrust.h"

namespace {

using doorwatch::CheckFolder;
using doorwatch::FolderCheck;
using doorwatch::Who;
using Names = pc::host::WatchPlace::Names;

// Real folders and Unix sockets are made in a temporary directory, and what CheckFolder, ConnectIn
// and CheckDoor answer is compared with what was put there. One test runs a table of folder kinds,
// owners and modes; the other swaps the folder after the check and watches which listener gets the
// connection. Both take their listeners from one helper, which hands back an open descriptor for
// the caller to close. The listeners do not block, so an accept with nothing waiting fails at once
// instead of hanging the test.
int Listen(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    EXPECT_EQ(listen(fd, 4), 0);
    return fd;
}

TEST(FolderTrust, AFolderIsTrustedOnlyWhenItIsTheNamedUsersAlone) {
    // Whatever the test creates belongs to this user, so me + 1 stands for an owner that cannot
    // match.
    const uid_t me = geteuid();
    enum Kind { kNone, kFolder, kLink, kFile };
    const struct {
        const char* what;
        Kind kind;
        mode_t mode;
        Names names;
        uid_t uid;
        bool trusted;
        std::string reason;  // "" when trusted or missing
        bool shared;
    } cases[] = {
        {"missing", kNone, 0, Names::kUser, me, false, "", false},
        {"the user's", kFolder, 0700, Names::kUser, me, true, "", false},
        {"read-only for its user", kFolder, 0500, Names::kUser, me, true, "", false},
        {"another user's", kFolder, 0700, Names::kUser, me + 1, false,
         "belongs to " + Who(me) + ", not to " + Who(me + 1) + "; holds node2.sock", false},
        {"open to others", kFolder, 0750, Names::kUser, me, false,
         "is open to other users (mode 0750), where a watch folder is 0700; holds node2.sock",
         false},
        {"a link", kLink, 0700, Names::kUser, me, false, "is a link, not a folder", false},
        {"a file", kFile, 0600, Names::kUser, me, false, "is not a folder", false},
        {"given, the watcher's", kFolder, 0700, Names::kOwner, 0, true, "", false},
        {"given, shared", kFolder, 01777, Names::kOwner, 0, false,
         "is open to other users (mode 1777), where a watch folder is 0700; holds node2.sock",
         true},
        {"in the watcher's runtime folder", kFolder, 0700, Names::kParentOwner, 0, true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string path = dir.File("watch");
        if (c.kind == kFolder) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            // Closing the listener leaves its name in the folder, so there is a socket to report;
            // notes.txt beside it must not be listed.
            close(Listen(path + "/node2.sock"));
            dir.Write("watch/notes.txt", "x");
            // The mode is set last: a 0500 folder would take no new entries from an ordinary user,
            // and chmod, unlike mkdir, is not narrowed by the umask.
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        } else if (c.kind == kLink) {
            ASSERT_EQ(mkdir(dir.File("real").c_str(), 0700), 0);
            ASSERT_EQ(symlink(dir.File("real").c_str(), path.c_str()), 0);
        } else if (c.kind == kFile) {
            dir.Write("watch", "x");
        }
        FolderCheck check = CheckFolder({path, c.names, c.uid}, me);
        EXPECT_EQ(check.missing, c.kind == kNone);
        EXPECT_EQ(check.folder != nullptr, c.trusted) << check.reason;
        EXPECT_EQ(check.shared, c.shared);
        if (!c.trusted && c.kind != kNone) {
            // Reason and sockets are joined into one line to compare: a single socket adds ";
            // holds node2.sock", and a second would follow after ", ".
            std::string line = check.reason;
            for (size_t i = 0; i < check.sockets.size(); ++i)
                line += (i == 0 ? "; holds " : ", ") + check.sockets[i];
            EXPECT_EQ(line, c.reason);
        }
        if (check.folder != nullptr) {
            // The kOwner and kParentOwner rows pass uid 0, yet the trusted folder must still carry
            // its real owner.
            EXPECT_EQ(check.folder->user, me);
            EXPECT_EQ(check.folder->path, path);
        }
        // A 0500 folder would keep an ordinary user from removing what is in it.
        chmod(path.c_str(), 0700);
    }
}

// Once checked, the folder is reached through what was opened: a folder put in its place
// later is never asked.
TEST(FolderTrust, SocketsAreReachedInTheFolderThatWasCheckedAndTheirDoorIsChecked) {
    testsupport::TempDir dir;
    const std::string path = dir.File("watch");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    FolderCheck check = CheckFolder({path, Names::kUser, geteuid()}, geteuid());
    ASSERT_NE(check.folder, nullptr) << check.reason;
    // The open descriptor follows the folder to its new name, while the old path now leads to a
    // fresh, empty one.
    ASSERT_EQ(rename(path.c_str(), dir.File("moved").c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    int swapped = Listen(path + "/node1.sock");
    // Both listeners have the same file name, so only the folder used decides which one gets the
    // connection.
    int checked = Listen(dir.File("moved/node1.sock"));

    int fd = doorwatch::ConnectIn(*check.folder, "node1.sock");
    ASSERT_GE(fd, 0) << std::strerror(errno);
    int accepted = accept4(checked, nullptr, nullptr, SOCK_NONBLOCK);
    EXPECT_GE(accepted, 0) << "the connection went elsewhere";
    EXPECT_LT(accept4(swapped, nullptr, nullptr, SOCK_NONBLOCK), 0);
    uid_t doorUser = 99;
    EXPECT_EQ(doorwatch::CheckDoor(fd, *check.folder, &doorUser), "");
    EXPECT_EQ(doorUser, geteuid());
    close(fd);

    // The same door in a folder that names another user: refused, unless it is root's.
    doorwatch::TrustedFolder othersFolder(path, dup(check.folder->fd), geteuid() + 1);
    fd = doorwatch::ConnectIn(othersFolder, "node1.sock");
    ASSERT_GE(fd, 0);
    // The door is this very process. Run as root it is accepted for any user's folder; otherwise
    // its uid differs from the folder's by one and the reason names both.
    EXPECT_EQ(doorwatch::CheckDoor(fd, othersFolder, &doorUser),
              geteuid() == 0 ? ""
                             : "its door runs as " + Who(geteuid()) + ", not as " +
                                   Who(geteuid() + 1) + " or root");
    close(fd);
    // Cleared so that the ENOENT below can only come from this call.
    errno = 0;
    EXPECT_LT(doorwatch::ConnectIn(*check.folder, "node2.sock"), 0);
    EXPECT_EQ(errno, ENOENT);
    for (int f : {accepted, swapped, checked}) {
        if (f >= 0) close(f);
    }
}

}  // namespace
