// nodestatus end to end: the real program on node files, good and bad, and a reader that
// must never catch a file half replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/tools/NodeStatusRun.h"

namespace {

using testsupport::TempDir;

using toolstest::Entries;
using toolstest::Pattern;
using toolstest::RunNodestatus;
using toolstest::StatOf;
using toolstest::ToolRun;

TEST(NodeStatus, ShowsTheStateTheDoorReads) {
    const struct {
        const char* what;
        std::string bytes;
        const char* shown;
    } cases[] = {
        {"byte 7 is 1", std::string(7, '\0') + '\x01' + std::string(504, '\0'), "Available\n"},
        {"byte 7 is 0", std::string(512, '\0'), "Not Available\n"},
        {"byte 7 is 2", std::string(7, '\0') + '\x02' + std::string(504, '\0'), "Not Available\n"},
        {"byte 7 is 255", std::string(7, '\0') + '\xFF' + std::string(504, '\0'),
         "Not Available\n"},
        {"no record at all", "", "Not Available\n"},
        {"two records, the second says available",
         std::string(512, '\0') + std::string(7, '\0') + '\x01' + std::string(504, '\0'),
         "Not Available\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("SFNODE.DAT", c.bytes);
        ToolRun run = RunNodestatus({"SFNODE.DAT"}, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.shown);
        EXPECT_EQ(dir.Read("SFNODE.DAT"), c.bytes);
    }
}

TEST(NodeStatus, SettingChangesByteSevenAloneAndKeepsModeAndOwner) {
    TempDir dir;
    const std::string before = Pattern(1536);
    dir.Write("SFNODE.DAT", before);
    const std::string path = dir.File("SFNODE.DAT");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }

    for (const char* word : {"available", "UNAVAILABLE", "Available"}) {
        SCOPED_TRACE(word);
        const bool on = std::string(word) != "UNAVAILABLE";
        ToolRun run = RunNodestatus({"SFNODE.DAT", word}, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, on ? "Available\n" : "Not Available\n");
        std::string want = before;
        want[7] = on ? '\x01' : '\x00';
        EXPECT_EQ(dir.Read("SFNODE.DAT"), want);
        struct stat st = StatOf(path);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
        } else {
            EXPECT_EQ(st.st_uid, geteuid());
        }
        EXPECT_EQ(RunNodestatus({"SFNODE.DAT"}, dir).out, run.out);
    }
    // Nothing of the new copies is left beside it.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(NodeStatus, AFileOfTheLargestSizeIsSetWhole) {
    TempDir dir;
    std::string bytes = Pattern(2048 * 512);
    dir.Write("SFNODE.DAT", bytes);
    ToolRun run = RunNodestatus({"SFNODE.DAT", "available"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    bytes[7] = '\x01';
    EXPECT_EQ(dir.Read("SFNODE.DAT"), bytes);
}

TEST(NodeStatus, AMissingFileBecomesOneRecord) {
    TempDir dir;
    ToolRun run = RunNodestatus({"SFNODE.DAT", "available"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.Read("SFNODE.DAT"), std::string(7, '\0') + '\x01' + std::string(504, '\0'));
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(StatOf(dir.File("SFNODE.DAT")).st_mode & 07777, 0666u & ~mask);

    // Shown, a missing file is the door's "not found", not a state.
    TempDir empty;
    ToolRun shown = RunNodestatus({"SFNODE.DAT"}, empty);
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.out, "");
    EXPECT_NE(shown.err.find("SFNODE.DAT: No such file or directory"), std::string::npos)
        << shown.err;
}

// Every refusal says why, names the file and leaves it exactly as it was.
TEST(NodeStatus, WhatIsNotANodeFileIsAClearErrorAndStaysAsItWas) {
    const bool root = geteuid() == 0;
    const struct {
        const char* what;
        std::function<void(const TempDir&)> make;
        std::string says;
        bool rootOnlyReads = false;  // root may read and write it all the same
        bool showFails = true;       // showing the state fails too
    } cases[] = {
        {"a size of 700 bytes", [](const TempDir& d) { d.Write("SFNODE.DAT", Pattern(700)); },
         "700 bytes, not a whole number of 512-byte records"},
        {"a folder", [](const TempDir& d) { d.Write("SFNODE.DAT/inside", ""); },
         "not a regular file (a folder)"},
        {"a FIFO",
         [](const TempDir& d) { ASSERT_EQ(mkfifo(d.File("SFNODE.DAT").c_str(), 0600), 0); },
         "not a regular file (a FIFO)"},
        {"a link to a device",
         [](const TempDir& d) { ASSERT_EQ(symlink("/dev/null", d.File("SFNODE.DAT").c_str()), 0); },
         "a symbolic link, not followed; name the node file itself"},
        {"a link to nothing",
         [](const TempDir& d) { ASSERT_EQ(symlink("gone", d.File("SFNODE.DAT").c_str()), 0); },
         "a symbolic link, not followed; name the node file itself"},
        {"2,049 records", [](const TempDir& d) { d.Write("SFNODE.DAT", Pattern(2049 * 512)); },
         "1049088 bytes, more than a node file's 1048576 (2048 records)"},
        // Copied, it would fill 4 GiB of disk.
        {"4 GiB with nothing written",
         [](const TempDir& d) {
             d.Write("SFNODE.DAT", "");
             ASSERT_EQ(truncate(d.File("SFNODE.DAT").c_str(), off_t{4} << 30), 0);
         },
         "4294967296 bytes, more than a node file's 1048576 (2048 records)"},
        {"a second hard link",
         [](const TempDir& d) {
             d.Write("OTHER.DAT", Pattern(512));
             ASSERT_EQ(link(d.File("OTHER.DAT").c_str(), d.File("SFNODE.DAT").c_str()), 0);
         },
         "has 2 hard links", false, false},
        {"a file nobody may read",
         [](const TempDir& d) {
             d.Write("SFNODE.DAT", Pattern(512));
             ASSERT_EQ(chmod(d.File("SFNODE.DAT").c_str(), 0200), 0);
         },
         "Permission denied", true},
        {"a folder nobody may write",
         [](const TempDir& d) {
             d.Write("SFNODE.DAT", Pattern(512));
             ASSERT_EQ(chmod(d.Path().c_str(), 0555), 0);
         },
         "cannot make the new copy in .: Permission denied (the folder must be writable by "
         "you: the file is replaced in one step)",
         true, false},
    };
    for (const auto& c : cases) {
        if (root && c.rootOnlyReads) continue;
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        const std::string path = dir.File("SFNODE.DAT");
        struct stat before = StatOf(path);
        const std::vector<std::string> names = Entries(dir.Path());
        ToolRun set = RunNodestatus({"SFNODE.DAT", "available"}, dir);
        EXPECT_EQ(set.status, 1) << set.out;
        EXPECT_EQ(set.out, "");
        EXPECT_EQ(set.err.rfind("nodestatus: SFNODE.DAT: ", 0), 0u) << set.err;
        EXPECT_NE(set.err.find(c.says), std::string::npos) << set.err;
        ToolRun shown = RunNodestatus({"SFNODE.DAT"}, dir);
        EXPECT_EQ(shown.status, c.showFails ? 1 : 0) << shown.err;
        if (c.showFails) {
            EXPECT_EQ(shown.out, "");
        }
        struct stat after = StatOf(path);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(Entries(dir.Path()), names);
        chmod(dir.Path().c_str(), 0755);
    }
}

TEST(NodeStatus, AWrongCommandLineIsStatusTwo) {
    TempDir dir;
    for (std::vector<std::string> args : {std::vector<std::string>{},
                                          {"SFNODE.DAT", "maybe"},
                                          {"SFNODE.DAT", "available", "now"},
                                          {""}}) {
        ToolRun run = RunNodestatus(args, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Usage: nodestatus FILE"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("SFNODE.DAT")));
    ToolRun help = RunNodestatus({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: nodestatus FILE", 0), 0u);
    EXPECT_EQ(RunNodestatus({"--version"}, dir).out, "nodestatus " BECKON_VERSION "\n");
}

// A door opening the file while the state flips sees one whole record, old or new.
TEST(NodeStatus, AReaderNeverSeesAHalfReplacedFile) {
    TempDir dir;
    const std::string record = Pattern(1024);
    dir.Write("SFNODE.DAT", record);
    const std::string path = dir.File("SFNODE.DAT");
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        char buffer[2048];
        while (!done) {
            int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                ++torn;  // the name must never be missing
                continue;
            }
            ssize_t n = read(fd, buffer, sizeof buffer);
            close(fd);
            ++reads;
            std::string seen(buffer, n > 0 ? static_cast<size_t>(n) : 0);
            if (seen.size() != record.size()) {
                ++torn;
                continue;
            }
            seen[7] = record[7];
            if (seen != record || (buffer[7] != 0 && buffer[7] != 1 && buffer[7] != record[7]))
                ++torn;
        }
    });
    for (int i = 0; i < 40; ++i) {
        ToolRun run = RunNodestatus({"SFNODE.DAT", i % 2 == 0 ? "available" : "unavailable"}, dir);
        EXPECT_EQ(run.status, 0) << run.err;
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

}  // namespace
