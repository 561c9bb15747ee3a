// Set-up files a BBS, a sysop or a broken disk may really leave: damaged lines that the
// rest of the file must survive, a gigabyte drop file, a folder or an unreadable file in
// a file's place, and paths with "..", or longer than a text holds.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/sim/Sim.h"
#include "tests/doorlib/session/DropFixtures.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::DropSetup;
using readers::ExpectFields;
using readers::ExpectHalt;
using readers::ExpectQuietReturn;
using readers::kDoorSysLines;
using readers::Lines;
using readers::ReadSession;

constexpr off_t kGigabyte = off_t{1} << 30;

// Bytes this process has read from files and pipes so far.
long long BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

long MaxResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Gives up root for an unprivileged user, so that file permissions count as they do for a
// BBS running the door as its own user.
void DropRoot() {
    if (::geteuid() != 0) return;
    ASSERT_EQ(::chmod(".", 0755), 0);
    ASSERT_EQ(::setgid(65534), 0);
    ASSERT_EQ(::setuid(65534), 0);
}

// One damage to DOOR.SYS, and the fields that must come out of the lines around it.
TEST(BadFiles, DamagedLinesLeaveTheRestOfTheFileReadable) {
    const std::string name300(300, 'N');
    const std::vector<readers::DropCase> cases = {
        {"name line of 300 characters: 255 kept, the city still read from its own line",
         Lines(kDoorSysLines, {{10, name300}}),
         {{"UserName", std::string(255, 'N')},
          {"UserCity", "PORTLAND, OR"},
          {"SecurityLevel", "50"}},
         ""},
        {"NUL bytes inside a text line are characters; before a number they are passed over",
         Lines(kDoorSysLines, {{10, std::string("AL\0CE", 5)}, {15, std::string("\0\0 50", 5)}}),
         {{"UserName", std::string("AL\0CE", 5)},
          {"SecurityLevel", "50"},
          {"MinutesAllowed", "75"}},
         ""},
        {"last line without a line end still counts",
         Lines(readers::FirstLines(kDoorSysLines, 37)) + "Y",
         {{"ErrorCorrecting", "1"}, {"UserAlias", "Ali"}},
         ""},
        {"Ctrl-Z inside line 11 ends the data there, without an error",
         Lines(kDoorSysLines, {{11,
                                "PORT\x1A"
                                "LAND"}}),
         {{"UserName", "ALICE WALKER"},
          {"UserCity", "PORT"},
          {"UserPhone", ""},
          {"SecurityLevel", "0"},
          {"MinutesAllowed", "0"},
          {"AnsiEnabled", "0"}},
         ""},
        {"a number line of 300 digits is an invalid number",
         Lines(kDoorSysLines, {{15, std::string(300, '9')}}),
         {},
         "\xFE ERROR: Could not read from file: C:\\NODE1\\DOOR.SYS"},
    };
    readers::RunDropCases("GAP", "DOOR.SYS", cases);
}

struct HugeCase {
    const char* what;
    const char* keyword;
    std::map<std::string, std::string> files;  // written, then each made 1 GB long
    readers::Fields fields;
};

std::string PcboardRecord() {
    std::string r(128, ' ');
    r.replace(18, 5, "2400 ");
    r[23] = 1;
    r[24] = 0;
    r.replace(84, 10, "JOHN SMITH");
    r[125] = '1';
    return r;
}

// The reader takes what it needs from the start of the file and stops: the rest of the
// gigabyte (a sparse hole) is never read, and memory does not grow with the file.
TEST(BadFiles, GigabyteDropFileIsReadOnlyAsFarAsNeeded) {
    const std::vector<HugeCase> cases = {
        {"DOOR.SYS", "GAP", {{"DOOR.SYS", Lines(kDoorSysLines)}}, {{"UserName", "ALICE WALKER"}}},
        {"CHAIN.TXT",
         "WWIV",
         {{"CHAIN.TXT", Lines(readers::kChainLines)}},
         {{"UserName", "Dana Ward"}}},
        {"PCBOARD.SYS and USERS",
         "PCB",
         {{"PCBOARD.SYS", PcboardRecord()}, {"USERS", std::string(400, ' ')}},
         {{"UserName", "JOHN SMITH"}, {"BaudRate", "2400"}}},
    };
    for (const HugeCase& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Setup setup = DropSetup(c.keyword, c.files.begin()->first, c.files.begin()->second);
        std::vector<std::string> paths;
        for (const auto& [name, contents] : c.files) {
            setup.files["NODE1/" + name] = contents;
            paths.push_back("NODE1/" + name);
        }
        sim::Result r = sim::Run(setup, [paths] {
            for (const std::string& path : paths) ASSERT_EQ(::truncate(path.c_str(), kGigabyte), 0);
            long long read0 = BytesReadSoFar();
            long rss0 = MaxResidentKb();
            ReadConfig();
            sim::Report("read", std::to_string(BytesReadSoFar() - read0));
            sim::Report("rssGrowthKb", std::to_string(MaxResidentKb() - rss0));
            readers::ReportSession();
        });
        ASSERT_TRUE(r.returned) << r.failure << r.console;
        ExpectFields(r, c.fields);
        EXPECT_LT(std::stoll(r.Value("read")), 64 * 1024);
        EXPECT_LT(std::stol(r.Value("rssGrowthKb")), 4 * 1024);
    }
}

// A gigabyte that is all one line of NUL bytes must be passed over to find line 2: it is
// read once, through the small buffer, in bounded memory, and ends like a short file.
TEST(BadFiles, GigabyteWithoutALineEndEndsInBoundedMemory) {
    sim::Setup setup = DropSetup("WWIV", "CHAIN.TXT", "");
    setup.maxWallSeconds = 120;
    sim::Result r = sim::Run(setup, [] {
        ASSERT_EQ(::truncate("NODE1/CHAIN.TXT", kGigabyte), 0);
        long rss0 = MaxResidentKb();
        ReadConfig();
        sim::Report("rssGrowthKb", std::to_string(MaxResidentKb() - rss0));
        sim::Report("BaudRate", std::to_string(SessionInfo.BaudRate));
    });
    ASSERT_TRUE(r.returned) << r.failure << r.console;
    EXPECT_EQ(r.Value("BaudRate"), "0");
    EXPECT_LT(std::stol(r.Value("rssGrowthKb")), 4 * 1024);
}

struct PlaceCase {
    const char* what;
    sim::Setup setup;
    std::function<void()> before;
    std::string message;
};

sim::Setup WithConfig(const std::string& config, std::map<std::string, std::string> files = {}) {
    sim::Setup setup;
    setup.args = {"BECKON.CFG"};
    setup.files = std::move(files);
    if (!config.empty()) setup.files["BECKON.CFG"] = config;
    return setup;
}

// A folder or an unreadable file where a file belongs is reported as that file's
// trouble, with the message the door has for it.
TEST(BadFiles, FolderOrUnreadableFileInAFilesPlace) {
    const std::string gap = Lines({"GAP", "C:\\NODE1"});
    const std::vector<PlaceCase> cases = {
        {"configuration file is a folder", WithConfig("", {{"BECKON.CFG/INSIDE", ""}}), nullptr,
         "\xFE ERROR: Unable to open file 'BECKON.CFG'!"},
        {"DOOR.SYS is a folder", WithConfig(gap, {{"NODE1/DOOR.SYS/INSIDE", ""}}), nullptr,
         "\xFE ERROR: C:\\NODE1\\DOOR.SYS not found!"},
        {"PCBOARD.SYS is a folder",
         WithConfig(Lines({"PCB", "C:\\NODE1"}),
                    {{"NODE1/PCBOARD.SYS/INSIDE", ""}, {"NODE1/USERS", std::string(400, ' ')}}),
         nullptr, "\xFE ERROR: C:\\NODE1\\PCBOARD.SYS not found!"},
        // A file that is there but may not be read fails at the open, not the search.
        {"DOOR.SYS nobody may read", WithConfig(gap, {{"NODE1/DOOR.SYS", Lines(kDoorSysLines)}}),
         [] {
             ASSERT_EQ(::chmod("NODE1/DOOR.SYS", 0200), 0);
             DropRoot();
         },
         "\xFE ERROR opening file:  C:\\NODE1\\DOOR.SYS!"},
        {"DOOR.SYS a link to a file only its writer may use",
         WithConfig(gap, {{"SPOOL/DOOR.SYS", Lines(kDoorSysLines)}}),
         [] {
             ASSERT_EQ(::mkdir("NODE1", 0755), 0);
             ASSERT_EQ(::symlink("../SPOOL/DOOR.SYS", "NODE1/DOOR.SYS"), 0);
             ASSERT_EQ(::chmod("SPOOL/DOOR.SYS", 0200), 0);
             DropRoot();
         },
         "\xFE ERROR opening file:  C:\\NODE1\\DOOR.SYS!"},
        {"USERS nobody may read",
         WithConfig(Lines({"PCB", "C:\\NODE1"}), {{"NODE1/PCBOARD.SYS", std::string(128, ' ')},
                                                  {"NODE1/USERS", std::string(400, ' ')}}),
         [] {
             ASSERT_EQ(::chmod("NODE1/USERS", 0200), 0);
             DropRoot();
         },
         "\xFE ERROR opening file:  C:\\NODE1\\USERS!"},
        {"the drop path names a file",
         WithConfig(Lines({"GAP", "C:\\NODE1\\DOOR.SYS"}), {{"NODE1/DOOR.SYS", "COM1:\r\n"}}),
         nullptr, "\xFE ERROR: C:\\NODE1\\DOOR.SYS\\DOOR.SYS not found!"},
        {"configuration file nobody may read", WithConfig(gap),
         [] {
             ASSERT_EQ(::chmod("BECKON.CFG", 0), 0);
             DropRoot();
         },
         "\xFE ERROR: Unable to open file 'BECKON.CFG'!"},
        {"drop folder nobody may enter",
         WithConfig(gap, {{"NODE1/DOOR.SYS", Lines(kDoorSysLines)}}),
         [] {
             ASSERT_EQ(::chmod("NODE1", 0), 0);
             DropRoot();
         },
         "\xFE ERROR: C:\\NODE1\\DOOR.SYS not found!"},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectHalt(ReadSession(c.setup, c.before), c.message);
    }
}

// ".." moves up within the drive, as on DOS; it never leads out of the drive's folder,
// even when the path climbs out and back in by the folder's host name.
TEST(BadFiles, DotDotStaysInsideTheDrive) {
    sim::Setup sideways =
        WithConfig(Lines({"GAP", "C:\\NODE1\\..\\NODE2"}),
                   {{"NODE1/OTHER", ""}, {"NODE2/DOOR.SYS", Lines(kDoorSysLines)}});
    sim::Result r = ReadSession(sideways);
    ExpectQuietReturn(r);
    ExpectFields(r, {{"UserName", "ALICE WALKER"}, {"DropPath", "C:\\NODE1\\..\\NODE2\\"}});

    sim::Setup escape = WithConfig("", {{"NODE1/DOOR.SYS", Lines(kDoorSysLines)}});
    r = ReadSession(escape, [] {
        // The drive's folder is the current directory; name it from its parent.
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        std::string folder = cwd;
        folder = folder.substr(folder.rfind('/') + 1);
        std::ofstream("BECKON.CFG", std::ios::binary)
            << "GAP\r\nC:\\..\\" << folder << "\\NODE1\r\n";
        sim::Report("folder", folder);
    });
    std::string shown = "C:\\..\\" + r.Value("folder") + "\\NODE1\\";
    for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ExpectHalt(r, "\xFE ERROR: " + shown + "DOOR.SYS not found!");
}

// Texts hold 255 characters: a longer drop path or configuration file name is cut, and
// the door says what it looked for instead of reading some other file or crashing.
TEST(BadFiles, PathsLongerThanATextHold) {
    const std::string longPath = "C:\\" + std::string(297, 'D');
    sim::Result r = ReadSession(WithConfig(Lines({"GAP", longPath})));
    ExpectHalt(r, "\xFE ERROR: " + longPath.substr(0, 255) + "DOOR.SYS not found!");
    ExpectFields(r, {{"DropPath", longPath.substr(0, 255)}});

    const std::string longName = std::string(300, 'C');
    sim::Setup setup;
    setup.args = {longName};
    r = ReadSession(setup);
    ExpectHalt(r, "\xFE ERROR: Unable to open file '" + longName.substr(0, 255) + "'!");
}

}  // namespace
