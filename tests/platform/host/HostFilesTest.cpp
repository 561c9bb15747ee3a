// DOS names on the Linux file system: separators, drives, case, the DOS error numbers,
// handles, and current drive and directory. Each case runs in a scenario's child, whose
// temporary folder is drive C and the working directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/Dos.h"
#include "platform/host/files/HostFiles.h"
#include "platform/sim/Sim.h"

namespace {

using pc::DosOpenMode;
using pc::host::HostFiles;
namespace err = pc::dos_error;

std::string Cwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

sim::Setup Tree() {
    sim::Setup s;
    s.files["Sub/File.TXT"] = "sub file";
    s.files["Sub/Deeper/NOTE"] = "note";
    s.files["other.dat"] = "0123456789";
    s.files["twins/ab"] = "lower";
    s.files["twins/AB"] = "upper";
    s.files["mixed/aB"] = "second";
    s.files["mixed/Ab"] = "first";
    s.files["DRIVED/d.txt"] = "on d";
    s.files["DRIVED/dsub/x.txt"] = "x";
    return s;
}

// The contents of a DOS file, or "error N".
std::string Contents(HostFiles& files, const std::string& name,
                     DosOpenMode mode = DosOpenMode::kRead) {
    pc::DosHandle h = -1;
    int error = files.Open(Text(std::string_view(name)), mode, &h);
    if (error != err::kNone) return "error " + std::to_string(error);
    std::string text;
    uint8_t buffer[64];
    uint16_t got = 0;
    while (files.Read(h, buffer, sizeof buffer, &got) == err::kNone && got > 0) {
        text.append(reinterpret_cast<char*>(buffer), got);
    }
    files.Close(h);
    return text;
}

TEST(HostFiles, NamesAndErrors) {
    struct Case {
        std::string name;
        std::string expected;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"SUB\\FILE.TXT", "sub file"},
        {"sub/file.txt", "sub file"},
        {"Sub\\\\File.TXT", "sub file"},
        {"C:\\SUB\\FILE.TXT", "sub file"},
        {"c:sub\\file.txt", "sub file"},
        {"\\sub\\deeper\\note", "note"},
        {"SUB\\.\\FILE.TXT", "sub file"},
        {"SUB\\DEEPER\\..\\FILE.TXT", "sub file"},
        {"D:\\D.TXT", "on d"},
        {"d:dsub\\X.TXT", "x"},
        {"twins\\ab", "lower"},
        {"twins\\AB", "upper"},
        {"twins\\Ab", "upper"},  // no exact match: the first in sorted order
        {"mixed\\AB", "first"},  // nor an upper-case one
        {"SUB\\MISSING.TXT", "error 2"},
        {"MISSING\\FILE.TXT", "error 3"},
        {"OTHER.DAT\\FILE.TXT", "error 3"},
        {"SUB", "error 5"},
        {"SUB\\", "error 5"},
        {"", "error 2"},
        {"E:\\ANY.TXT", "error 3"},
        // A name ends at its first NUL, as a DOS name does.
        {"SUB\\FILE.TXT\0junk"s, "sub file"},
        {"\0SUB\\FILE.TXT"s, "error 2"},
        {"SUB\0\\FILE.TXT"s, "error 5"},
    };
    sim::Result r = sim::Run(Tree(), [&] {
        std::string root = Cwd();
        HostFiles files({{'C', root}, {'D', root + "/DRIVED"}});
        for (const Case& c : cases) EXPECT_EQ(Contents(files, c.name), c.expected) << c.name;
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

// What a name was looked for as, and the log line for one not found: the folders found
// as they are on disk, the rest as given, nothing that a terminal would take as control.
TEST(HostFiles, SearchedPathsAndTheirLogLine) {
    const struct {
        const char* name;
        std::string searched;  // after the drive's folder
    } cases[] = {
        {"SUB\\MISSING.TXT", "/Sub/MISSING.TXT"},
        {"sub\\deeper\\gone\\x.sys", "/Sub/Deeper/gone/x.sys"},
        {"OTHER.DAT\\FILE.TXT", "/other.dat/FILE.TXT"},
        {"sub/file.txt", "/Sub/File.TXT"},
        {"D:\\NONE", "/DRIVED/NONE"},
        {"E:\\ANY.TXT", ""},
    };
    sim::Result r = sim::Run(Tree(), [&] {
        std::string root = Cwd();
        HostFiles files({{'C', root}, {'D', root + "/DRIVED"}});
        for (const auto& c : cases) {
            EXPECT_EQ(files.SearchedPath(c.name), c.searched.empty() ? "" : root + c.searched)
                << c.name;
        }
        int log[2];
        ASSERT_EQ(pipe(log), 0);
        {
            pc::host::BoundedOutput out(log[1], 1000);
            files.SetLog(&out, "beckon");
            files.NoteNotFound(
                Text("SUB\\A\x1B[2J\x9B"
                     "\x07"
                     "B"));
            files.NoteNotFound(Text("E:\\ANY.TXT"));  // no folder to name: no line
            files.SetLog(nullptr, "beckon");
        }
        close(log[1]);
        char buffer[512];
        ssize_t n = read(log[0], buffer, sizeof buffer);
        close(log[0]);
        EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0),
                  "beckon: searched " + root + "/Sub/A?[2J??B (in any letter case)\n");
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

// A file that is there and will not open: the note after the door's message names the
// host path and the reason, for the name that failed last and no other.
TEST(HostFiles, AFileThatWillNotOpenIsNotedWithItsPathAndReason) {
    sim::Result r = sim::Run(Tree(), [] {
        std::string root = Cwd();
        ASSERT_EQ(mkfifo("pipe.sys", 0600), 0);
        ASSERT_EQ(chmod("pipe.sys", 0666), 0);
        ASSERT_EQ(mkdir("folder.sys", 0755), 0);
        ASSERT_EQ(chmod("other.dat", 0), 0);
        // As a BBS's user, to whom a mode of 0 means what it says.
        if (geteuid() == 0) {
            ASSERT_EQ(chmod(".", 0755), 0);
            ASSERT_EQ(setgid(65534), 0);
            ASSERT_EQ(setuid(65534), 0);
        }
        const struct {
            const char* name;
            std::string note;  // "" none
        } cases[] = {
            {"OTHER.DAT", "could not open " + root + "/other.dat: Permission denied"},
            {"PIPE.SYS", "could not open " + root + "/pipe.sys: not a regular file"},
            {"FOLDER.SYS", "could not open " + root + "/folder.sys: a folder, not a file"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            HostFiles files({{'C', root}});
            std::vector<std::string> notes;
            files.SetLogWriter([&notes](const std::string& note) { notes.push_back(note); });
            pc::DosHandle h = -1;
            EXPECT_EQ(files.Open(Text(c.name), DosOpenMode::kRead, &h), err::kAccessDenied);
            files.NoteFileFailed(Text("SUB\\FILE.TXT"));  // not the one that failed
            files.NoteFileFailed(Text(std::string_view(c.name)));
            EXPECT_EQ(notes, std::vector<std::string>{c.note});
        }
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

TEST(HostFiles, OpenModesMeetPermissions) {
    sim::Result r = sim::Run(Tree(), [] {
        HostFiles files({{'C', Cwd()}});
        EXPECT_EQ(Contents(files, "OTHER.DAT", DosOpenMode::kReadWrite), "0123456789");
        pc::DosHandle h = -1;
        ASSERT_EQ(files.Open("OTHER.DAT", DosOpenMode::kWrite, &h), err::kNone);
        uint8_t byte;
        uint16_t got = 7;
        EXPECT_EQ(files.Read(h, &byte, 1, &got), err::kAccessDenied) << "opened for writing only";
        EXPECT_EQ(got, 0);
        files.Close(h);
        chmod("other.dat", 0444);
        if (geteuid() != 0) {  // root opens anything
            EXPECT_EQ(Contents(files, "OTHER.DAT", DosOpenMode::kReadWrite), "error 5");
        }
        EXPECT_EQ(Contents(files, "OTHER.DAT", DosOpenMode::kRead), "0123456789");
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

// The exact name is the one chosen even as a link that leads nowhere; the upper-case one
// only where the exact one is missing.
TEST(HostFiles, AnExactNameThatIsALinkToNowhereIsStillTheOneChosen) {
    sim::Setup s;
    s.files["links/CFG.DAT"] = "upper";
    s.files["links/NODE.DAT"] = "upper";
    sim::Result r = sim::Run(s, [] {
        ASSERT_EQ(symlink("nowhere", "links/cfg.dat"), 0);
        HostFiles files({{'C', Cwd()}});
        const struct {
            const char* name;
            std::string expected;
        } cases[] = {
            {"links\\cfg.dat", "error 2"},
            {"links\\Cfg.Dat", "upper"},
            {"links\\node.dat", "upper"},
        };
        for (const auto& c : cases) EXPECT_EQ(Contents(files, c.name), c.expected) << c.name;
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

TEST(HostFiles, HandlesReadSeekAndClose) {
    sim::Result r = sim::Run(Tree(), [] {
        HostFiles files({{'C', Cwd()}});
        pc::DosHandle h = -1;
        ASSERT_EQ(files.Open("other.dat", DosOpenMode::kRead, &h), err::kNone);
        uint8_t buffer[4];
        uint16_t got = 0;
        EXPECT_EQ(files.Seek(h, 8), err::kNone);
        EXPECT_EQ(files.Read(h, buffer, 4, &got), err::kNone);
        EXPECT_EQ(got, 2) << "a short read at the end";
        EXPECT_EQ(files.Read(h, buffer, 4, &got), err::kNone);
        EXPECT_EQ(got, 0);
        EXPECT_NE(files.Seek(h, -1), err::kNone);
        EXPECT_EQ(files.Seek(h, 100), err::kNone) << "DOS seeks past the end";
        EXPECT_EQ(files.Close(h), err::kNone);
        EXPECT_EQ(files.Close(h), err::kInvalidHandle);
        EXPECT_EQ(files.Read(h, buffer, 4, &got), err::kInvalidHandle);
        EXPECT_EQ(files.Read(0, buffer, 4, &got), err::kInvalidHandle) << "stdin is no handle";
        EXPECT_EQ(files.Seek(1, 0), err::kInvalidHandle);
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

TEST(HostFiles, HandlesDoNotLeakIntoChildren) {
    sim::Result r = sim::Run(Tree(), [] {
        HostFiles files({{'C', Cwd()}});
        pc::DosHandle h = -1;
        ASSERT_EQ(files.Open("other.dat", DosOpenMode::kRead, &h), err::kNone);
        EXPECT_EQ(fcntl(h, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

TEST(HostFiles, CurrentDirectoryPerDrive) {
    sim::Result r = sim::Run(Tree(), [] {
        std::string root = Cwd();
        HostFiles files({{'C', root}, {'D', root + "/DRIVED"}});
        Text path = "junk";
        EXPECT_EQ(files.GetDrive(), 2);
        EXPECT_EQ(files.GetCurrentDir(0, &path), err::kNone);
        EXPECT_EQ(path, Text(""));

        EXPECT_EQ(files.ChangeDir("sub\\deeper"), err::kNone);
        EXPECT_EQ(files.GetCurrentDir(0, &path), err::kNone);
        EXPECT_EQ(path, Text("Sub\\Deeper")) << "the names as the host has them";
        EXPECT_EQ(Contents(files, "NOTE"), "note") << "relative to the new directory";
        EXPECT_EQ(Contents(files, "..\\FILE.TXT"), "sub file");
        EXPECT_EQ(files.ChangeDir("NOWHERE"), err::kPathNotFound);
        EXPECT_EQ(files.ChangeDir("..\\FILE.TXT"), err::kPathNotFound) << "a file is no directory";

        EXPECT_EQ(files.ChangeDir("D:DSUB"), err::kNone) << "another drive's directory";
        EXPECT_EQ(files.GetDrive(), 2);
        EXPECT_EQ(files.GetCurrentDir(4, &path), err::kNone);
        EXPECT_EQ(path, Text("dsub"));
        EXPECT_EQ(Contents(files, "D:X.TXT"), "x");

        files.SetDrive(3);
        EXPECT_EQ(files.GetDrive(), 3);
        EXPECT_EQ(Contents(files, "X.TXT"), "x");
        EXPECT_EQ(files.GetCurrentDir(3, &path), err::kNone);
        EXPECT_EQ(path, Text("Sub\\Deeper")) << "C keeps its directory";
        files.SetDrive(7);  // no drive H: nothing changes
        EXPECT_EQ(files.GetDrive(), 3);
        EXPECT_EQ(files.GetCurrentDir(8, &path), err::kInvalidDrive);

        files.SetDrive(2);
        EXPECT_EQ(files.ChangeDir("\\"), err::kNone);
        EXPECT_EQ(files.GetCurrentDir(0, &path), err::kNone);
        EXPECT_EQ(path, Text(""));
        EXPECT_EQ(Cwd(), root);
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

TEST(HostFiles, TheSimulatedPcUsesThemAsDriveC) {
    sim::Result r = sim::Run(Tree(), [] {
        pc::DosHandle h = -1;
        EXPECT_EQ(pc::DosOpen("C:\\OTHER.DAT", DosOpenMode::kReadWrite, &h), err::kNone);
        EXPECT_EQ(pc::DosClose(h), err::kNone);
        EXPECT_EQ(pc::DosGetDrive(), 2);
        Text path;
        EXPECT_EQ(pc::DosChangeDir("SUB"), err::kNone);
        EXPECT_EQ(pc::DosGetCurrentDir(0, &path), err::kNone);
        EXPECT_EQ(path, Text("Sub"));
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

}  // namespace
