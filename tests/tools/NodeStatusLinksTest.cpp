// nodestatus and links: root runs it on folders that users own, where a link a user placed
// (or swapped in while it works) must not carry its reads and writes to another file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"
#include "tests/tools/NodeStatusRun.h"
#include "tests/tools/StopAtOpen.h"

namespace {

using testsupport::TempDir;
using toolstest::Entries;
using toolstest::Pattern;
using toolstest::RunNodestatus;
using toolstest::StatOf;
using toolstest::ToolRun;

using Names = std::vector<std::string>;

// The real nodestatus is run on paths where the file, its folder or an earlier part is a symbolic
// link, and its status, messages and effect on disk are checked. Most tests build a tree, record
// the link's target with Keep, run the tool, then call ExpectUnchanged and list the folders for
// leftover copies. Two tests need root, because they make links or files as a second user through
// RunAs; without such a user they are skipped. The last one stops the tool as it opens its file
// and swaps a link in at that moment.
void MakeFolder(const std::string& path, mode_t mode = 0755) {
    std::filesystem::create_directories(path);
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// A file another link points to, as it was before nodestatus ran.
struct Kept {
    std::string path, bytes;
    struct stat st {};
};

// Call this before the tool runs. StatOf does not follow links, so the path given should be the
// target itself, not a link to it.
Kept Keep(const TempDir& dir, const std::string& relative) {
    return {dir.File(relative), dir.Read(relative), StatOf(dir.File(relative))};
}

// Equal bytes are not enough: a file replaced by an identical copy has a new inode, and one
// rewritten in place has a new modification time.
void ExpectUnchanged(const Kept& kept, const TempDir& dir) {
    // The extra 1 drops the slash: with the folder /tmp/x, the path /tmp/x/real/SFNODE.DAT becomes
    // real/SFNODE.DAT.
    const std::string relative = kept.path.substr(dir.Path().size() + 1);
    EXPECT_TRUE(dir.Read(relative) == kept.bytes) << relative << " was written";
    struct stat now = StatOf(kept.path);
    EXPECT_EQ(now.st_ino, kept.st.st_ino) << relative;
    EXPECT_EQ(now.st_mode, kept.st.st_mode) << relative;
    EXPECT_EQ(now.st_uid, kept.st.st_uid) << relative;
    EXPECT_EQ(now.st_mtim.tv_sec, kept.st.st_mtim.tv_sec) << relative;
    EXPECT_EQ(now.st_mtim.tv_nsec, kept.st.st_mtim.tv_nsec) << relative;
}

// Refused both shown and set, with the message given, printing nothing on standard output.
void ExpectRefused(const std::string& given, const TempDir& dir, const std::string& says) {
    ToolRun set = RunNodestatus({given, "available"}, dir);
    EXPECT_EQ(set.status, 1) << set.out;
    EXPECT_EQ(set.out, "");
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // message begins with the path as it was given.
    EXPECT_EQ(set.err.rfind("nodestatus: " + given + ": ", 0), 0u) << set.err;
    EXPECT_NE(set.err.find(says), std::string::npos) << set.err;
    ToolRun shown = RunNodestatus({given}, dir);
    EXPECT_EQ(shown.status, 1) << shown.out;
    EXPECT_EQ(shown.out, "");
    // Showing must fail with the very same words as setting, so the refusal cannot depend on a
    // write being asked for.
    EXPECT_EQ(shown.err, set.err);
}

TEST(NodeStatusLinks, ALinkAsTheFileOrItsFolderIsRefusedAndWhatItNamesKept) {
    const struct {
        const char* what;
        const char* link;  // made in the test folder, pointing to...
        const char* to;
        const char* given;
        std::string says;
    } cases[] = {
        {"the file", "SFNODE.DAT", "real/SFNODE.DAT", "SFNODE.DAT",
         "a symbolic link, not followed; name the node file itself"},
        {"the file, in a folder", "node1/SFNODE.DAT", "../real/SFNODE.DAT", "node1/SFNODE.DAT",
         "a symbolic link, not followed; name the node file itself"},
        {"the folder", "node1", "real", "node1/SFNODE.DAT",
         "its folder node1 is a symbolic link, not followed; name the real folder"},
        {"the folder, with slashes doubled", "node1", "real", "node1//SFNODE.DAT",
         "its folder node1 is a symbolic link, not followed"},
        {"the folder, given with a dot after it", "node1", "real", "node1/./SFNODE.DAT",
         "its folder node1 is a symbolic link, not followed"},
        {"the folder, inside a real one", "bbs/node1", "../real", "bbs/node1/SFNODE.DAT",
         "its folder bbs/node1 is a symbolic link, not followed"},
        {"the folder, reached through a link of one's own", "bbs/node1", "../real",
         "link-to-bbs/node1/SFNODE.DAT", "its folder bbs/node1 is a symbolic link, not followed"},
        {"a link to itself earlier in the path", "loop", "loop", "loop/real/SFNODE.DAT",
         "loop: Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("real/SFNODE.DAT", Pattern(512));
        MakeFolder(dir.File("bbs"));
        MakeFolder(dir.File("node1"));
        // Rows whose link is itself called node1 need the name free; the row that puts a link
        // inside node1 needs the real folder kept.
        if (std::string(c.link) == "node1") std::filesystem::remove(dir.File("node1"));
        // This link is followed, as it comes earlier in the path. That is why the row given
        // link-to-bbs/node1 expects a message about bbs/node1, the place it leads to.
        ASSERT_EQ(symlink("bbs", dir.File("link-to-bbs").c_str()), 0);
        // The target is stored as written and read from the folder the link is in, so ../real in
        // bbs/node1 leads to real in the test folder.
        ASSERT_EQ(symlink(c.to, dir.File(c.link).c_str()), 0);
        const Kept real = Keep(dir, "real/SFNODE.DAT");
        ExpectRefused(c.given, dir, c.says);
        ExpectUnchanged(real, dir);
        // A temporary copy made through the link and left behind would be listed here.
        EXPECT_EQ(Entries(dir.File("real")), Names{"SFNODE.DAT"});
        // The link must still be a link: replacing it with a regular file would leave the target
        // intact and pass the checks above.
        EXPECT_TRUE(S_ISLNK(StatOf(dir.File(c.link)).st_mode));
    }
}

// The sysop's own link earlier in the path, or the system's, is the sysop's choice.
TEST(NodeStatusLinks, AnOwnLinkEarlierInThePathIsFollowed) {
    TempDir dir;
    dir.Write("srv/bbs/node1/SFNODE.DAT", std::string(512, '\0'));
    const struct {
        const char* what;
        const char* link;
        std::string to;
        const char* given;
    } cases[] = {
        {"a relative link", "bbs", "srv/bbs", "bbs/node1/SFNODE.DAT"},
        {"an absolute link", "abs", dir.File("srv"), "abs/bbs/node1/SFNODE.DAT"},
        {"a link to a link", "again", "bbs", "again/node1/SFNODE.DAT"},
        {"a link and a parent folder after it", "up", "srv/bbs/node1", "up/../node1/SFNODE.DAT"},
    };
    // The state flips on each row, so the byte goes 1, 0, 1, 0. A run that wrote somewhere else
    // would leave the previous row's value and be noticed.
    bool on = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The links pile up in one folder and the order of the rows counts: "again" points to the
        // "bbs" made by the first row.
        ASSERT_EQ(symlink(c.to.c_str(), dir.File(c.link).c_str()), 0);
        on = !on;
        // In the last row, up/.. means the parent of the folder the link leads to, srv/bbs.
        // Striking out "up/.." as text would leave node1/SFNODE.DAT, which is not in the test
        // folder.
        ToolRun set = RunNodestatus({c.given, on ? "available" : "unavailable"}, dir);
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(dir.Read("srv/bbs/node1/SFNODE.DAT")[7], on ? '\x01' : '\x00');
        EXPECT_EQ(RunNodestatus({c.given}, dir).out, on ? "Available\n" : "Not Available\n");
        EXPECT_EQ(Entries(dir.File("srv/bbs/node1")), Names{"SFNODE.DAT"});
    }
}

// What the second user makes in their own folder, as them.
struct AsUser {
    enum { kLink, kNodeFile } make;
    // For kLink, text is the link's target; for kNodeFile it is the file's contents.
    std::string path, text;
};

// Run through RunAs, so that what it makes belongs to the second user. It returns 0 on success and
// something else on failure, which the tests assert on.
int MakeAsUser(void* context) {
    const auto* made = static_cast<const AsUser*>(context);
    if (made->make == AsUser::kLink) return symlink(made->text.c_str(), made->path.c_str());
    std::FILE* file = std::fopen(made->path.c_str(), "w");
    if (file == nullptr) return 1;
    bool ok = std::fwrite(made->text.data(), 1, made->text.size(), file) == made->text.size();
    // The file is closed even after a short write, and a failed close counts as a failure too. The
    // chmod gives exactly 0640 whatever the umask is.
    return std::fclose(file) == 0 && ok && chmod(made->path.c_str(), 0640) == 0 ? 0 : 1;
}

// Status 2 means the file could not be opened, 1 that byte 7 is missing or not 1, and 0 that it is
// 1.
int ReadsByteSevenAsOne(void* context) {
    std::FILE* file = std::fopen(static_cast<const char*>(context), "r");
    if (file == nullptr) return 2;
    bool one = std::fseek(file, 7, SEEK_SET) == 0 && std::fgetc(file) == 1;
    std::fclose(file);
    return one ? 0 : 1;
}

// A folder of the user's beside one only root may enter, with root's files in it.
struct Homes {
    TempDir dir;
    Homes(const testsupport::LocalUser& user) {
        // The second user has to pass through the test folder to reach home.
        chmod(dir.Path().c_str(), 0755);
        MakeFolder(dir.File("home"));
        EXPECT_EQ(chown(dir.File("home").c_str(), user.uid, user.gid), 0);
        MakeFolder(dir.File("root-only/1"), 0700);
        // MakeFolder sets the mode of the last folder in its path only, so root-only needs its own
        // chmod to shut other users out.
        chmod(dir.File("root-only").c_str(), 0700);
        for (const char* file : {"root-only/SFNODE.DAT", "root-only/1/SFNODE.DAT"}) {
            dir.Write(file, Pattern(1024));
            chmod(dir.File(file).c_str(), 0600);
        }
    }
};

TEST(NodeStatusLinks, AsRootAUsersLinkIsNotFollowed) {
    std::optional<testsupport::LocalUser> other = testsupport::OtherLocalUser();
    if (!other) GTEST_SKIP() << testsupport::kNeedsRoot;
    const struct {
        const char* what;
        const char* link;  // in the user's folder
        const char* to;    // relative to it; "/" starts from the test folder
        const char* given;
        std::string says;
    } cases[] = {
        {"as the file", "SFNODE.DAT", "../root-only/SFNODE.DAT", "home/SFNODE.DAT",
         "a symbolic link, not followed; name the node file itself"},
        {"as the file, to a root-only file by its absolute path", "SFNODE.DAT",
         "/root-only/SFNODE.DAT", "home/SFNODE.DAT", "a symbolic link, not followed"},
        {"as the folder", "node1", "../root-only", "home/node1/SFNODE.DAT",
         "its folder home/node1 is a symbolic link, not followed"},
        {"earlier in the path", "nodes", "../root-only", "home/nodes/1/SFNODE.DAT",
         "home/nodes is a symbolic link owned by uid " + std::to_string(other->uid) +
             ", not followed; name the real folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a new tree, so the listing of home at the end can expect this row's
        // link and nothing else.
        Homes homes(*other);
        const TempDir& dir = homes.dir;
        // An absolute target is only known once the test folder exists: /root-only/SFNODE.DAT gets
        // that folder's path put in front.
        std::string to = c.to[0] == '/' ? dir.Path() + c.to : c.to;
        AsUser link{AsUser::kLink, dir.File(std::string("home/") + c.link), to};
        // The link has to be made by the user, not by root: the row with a link earlier in the
        // path is refused because of who owns it, and its message gives that uid.
        ASSERT_EQ(testsupport::RunAs(*other, MakeAsUser, &link), 0);
        // Both files are recorded because the rows aim at different ones: home/nodes/1 leads to
        // the file in root-only/1, the others to the one in root-only.
        const Kept kept[] = {Keep(dir, "root-only/SFNODE.DAT"),
                             Keep(dir, "root-only/1/SFNODE.DAT")};
        ExpectRefused(c.given, dir, c.says);
        for (const Kept& k : kept) ExpectUnchanged(k, dir);
        // The parentheses keep the macro from taking the comma inside the braces as one between
        // its arguments.
        EXPECT_EQ(Entries(dir.File("root-only")), (Names{"1", "SFNODE.DAT"}));
        EXPECT_EQ(Entries(dir.File("root-only/1")), Names{"SFNODE.DAT"});
        // Nothing of root's files is left in the user's folder.
        EXPECT_EQ(Entries(dir.File("home")), Names{c.link});
    }
}

// The door runs as the node's user: root's nodestatus keeps the file theirs to read.
TEST(NodeStatusLinks, AsRootAUsersOwnNodeFileStaysTheirs) {
    std::optional<testsupport::LocalUser> other = testsupport::OtherLocalUser();
    if (!other) GTEST_SKIP() << testsupport::kNeedsRoot;
    Homes homes(*other);
    const TempDir& dir = homes.dir;
    AsUser file{AsUser::kNodeFile, dir.File("home/SFNODE.DAT"), Pattern(1024)};
    ASSERT_EQ(testsupport::RunAs(*other, MakeAsUser, &file), 0);
    ToolRun run = RunNodestatus({"home/SFNODE.DAT", "available"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat st = StatOf(dir.File("home/SFNODE.DAT"));
    // If root kept the ownership of the file, mode 0640 would shut out the user it belongs to.
    EXPECT_EQ(st.st_uid, other->uid);
    EXPECT_EQ(st.st_gid, other->gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::string path = dir.File("home/SFNODE.DAT");
    // Owner and mode are also tried out in practice: the user opens the file and must find the new
    // state in it.
    EXPECT_EQ(testsupport::RunAs(*other, ReadsByteSevenAsOne, path.data()), 0);
    EXPECT_EQ(Entries(dir.File("home")), Names{"SFNODE.DAT"});
}

// A user who swaps the folder or the file for a link at the moment nodestatus opens the
// file: the folder was opened once and all the work is done in it, so nothing lands
// where the link points, and no copy of what it points to is left in the user's folder.
TEST(NodeStatusLinks, ALinkSwappedInAsItOpensTheFileRedirectsNothing) {
    const struct {
        const char* what;
        void (*swap)(const TempDir&);
        int status;
        const char* says;  // on standard error
        void (*check)(const TempDir&);
    } cases[] = {
        {"the folder",
         [](const TempDir& d) {
             // From here on the name node1 leads to secret. The tool is still expected to succeed,
             // with its work landing in the folder it had opened, now called node1.moved.
             EXPECT_EQ(rename(d.File("node1").c_str(), d.File("node1.moved").c_str()), 0);
             EXPECT_EQ(symlink("secret", d.File("node1").c_str()), 0);
         },
         0, "",
         [](const TempDir& d) {
             // Byte 7 of the pattern is 7 * 7 + 3 = 52 and becomes 1; the other 511 bytes stay.
             EXPECT_EQ(d.Read("node1.moved/SFNODE.DAT"), Pattern(512).replace(7, 1, 1, '\x01'));
             EXPECT_EQ(Entries(d.File("node1.moved")), Names{"SFNODE.DAT"});
         }},
        {"the file",
         [](const TempDir& d) {
             // Here the folder stays and the file's own name turns into a link, so the tool must
             // refuse, and the file moved aside must keep its old bytes.
             EXPECT_EQ(rename(d.File("node1/SFNODE.DAT").c_str(), d.File("node1/OLD.DAT").c_str()),
                       0);
             EXPECT_EQ(symlink("../secret/SFNODE.DAT", d.File("node1/SFNODE.DAT").c_str()), 0);
         },
         1, "nodestatus: node1/SFNODE.DAT: a symbolic link, not followed",
         [](const TempDir& d) {
             EXPECT_EQ(Entries(d.File("node1")), (Names{"OLD.DAT", "SFNODE.DAT"}));
             EXPECT_TRUE(S_ISLNK(StatOf(d.File("node1/SFNODE.DAT")).st_mode));
             EXPECT_EQ(d.Read("node1/OLD.DAT"), Pattern(512));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Standard error is captured in a second folder, so that no extra file turns up in the
        // tree being checked.
        TempDir dir, capture;
        dir.Write("node1/SFNODE.DAT", Pattern(512));
        // Two records instead of one: the pattern depends on position alone, so the first 512
        // bytes of both files are equal and the length tells them apart.
        dir.Write("secret/SFNODE.DAT", Pattern(1024));
        const Kept secret = Keep(dir, "secret/SFNODE.DAT");
        // The file is made first, because the open below does not create it.
        capture.Write("err", "");
        int err = open(capture.File("err").c_str(), O_WRONLY | O_CLOEXEC);
        toolstest::StopAtOpen run;
        run.program = NODESTATUS_BIN;
        run.args = {"node1/SFNODE.DAT", "available"};
        run.cwd = dir.Path();
        run.stderrFd = err;
        run.name = "SFNODE.DAT";
        // Capturing by reference works because Run is called, and returns its result, while c and
        // dir are still in scope.
        run.act = [&] { c.swap(dir); };
        toolstest::StoppedRun ran = toolstest::Run(run);
        close(err);
        // This comes before the other results are looked at, since without tracing the swap cannot
        // have been timed and they would prove nothing.
        if (!ran.traced) GTEST_SKIP() << "ptrace is not allowed here";
        ASSERT_TRUE(ran.stopped) << "nodestatus never opened its file";
        EXPECT_EQ(ran.status, c.status);
        const std::string said = capture.Read("err");
        // An empty expectation means the tool must stay silent, which a test for the start of the
        // message would not check, as every text starts with "".
        if (*c.says == '\0') {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
        }
        ExpectUnchanged(secret, dir);
        EXPECT_EQ(Entries(dir.File("secret")), Names{"SFNODE.DAT"});
        c.check(dir);
    }
}

}  // namespace
