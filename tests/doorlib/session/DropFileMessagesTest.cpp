// What every drop-file reader does with a missing, unopenable or hostile file: its own
// message, byte for byte, or a normal return; never a crash or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "doorlib/session/DropFileFrame.h"
#include "doorlib/session/SessionInfo.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::ExpectHalt;
using readers::Message;
using readers::ReadSession;

struct Format {
    const char* keyword;
    const char* file;
    const char* readError;  // after "C:\NODE1\"
};

const std::vector<Format> kTextFormats = {
    {"GAP", "DOOR.SYS", "\xFE ERROR: Could not read from file: "},
    {"RBBS", "DORINFO1.DEF", "\xFE ERROR reading from file: "},
    {"WC", "CALLINFO.BBS", "\xFE ERROR reading from file: "},
    {"SF", "SFDOORS.DAT", "\xFE ERROR reading from file: "},
    {"WWIV", "CHAIN.TXT", "\xFE ERROR reading from file: "},
    {"TRIBBS", "TRIBBS.SYS", "\xFE ERROR reading from file: "},
    {"DOOR32", "DOOR32.SYS", "\xFE ERROR reading from file: "},
};

// The read-error message ends in "!" for every format but DOOR.SYS and DORINFO1.DEF.
std::string ReadErrorMessage(const Format& f) {
    std::string name = f.file;
    bool bang = name != "DOOR.SYS" && name != "DORINFO1.DEF";
    return f.readError + std::string("C:\\NODE1\\") + name + (bang ? "!" : "");
}

TEST(DropFileMessages, EveryTextFormatsThreeMessages) {
    for (const Format& f : kTextFormats) {
        SCOPED_TRACE(f.keyword);
        // Missing.
        sim::Setup missing = readers::DropSetup(f.keyword, "OTHER.TXT", "");
        ExpectHalt(ReadSession(missing),
                   std::string("\xFE ERROR: C:\\NODE1\\") + f.file + " not found!");
        // A directory where the file should be counts as missing.
        sim::Setup directory = readers::DropSetup(f.keyword, std::string(f.file) + "/INSIDE", "");
        ExpectHalt(ReadSession(directory),
                   std::string("\xFE ERROR: C:\\NODE1\\") + f.file + " not found!");
        // A number line that is no number: every line holds letters.
        std::string words;
        for (int i = 0; i < 40; ++i) words += "word\r\n";
        sim::Setup letters = readers::DropSetup(f.keyword, f.file, words);
        ExpectHalt(ReadSession(letters), ReadErrorMessage(f));
    }
}

TEST(DropFileMessages, DropPathInTheMessageIsUpperCasedAsTyped) {
    sim::Setup setup;
    setup.args = {"BECKON.CFG"};
    setup.files["BECKON.CFG"] = "wwiv\r\nc:\\bbs\\node7\r\n";
    setup.files["BBS/NODE7/chain.txt"] =
        "x\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nbad\r\n";
    ExpectHalt(ReadSession(setup), "\xFE ERROR reading from file: C:\\BBS\\NODE7\\CHAIN.TXT!");
}

// Two readers test for one name and open another. On a host that tells case apart both
// may exist: the name tested is a file, the name opened a folder, and the open fails.
TEST(DropFileMessages, OpenFailsAfterTheExistenceTest) {
    sim::Setup tribbs = readers::DropSetup("TRIBBS", "tribbs.sys", "1\r\nKIM\r\n");
    tribbs.files["NODE1/TRIBBS.SYS/INSIDE"] = "";
    ExpectHalt(ReadSession(tribbs), "\xFE ERROR opening file:  C:\\NODE1\\TRIBBS.SYS!");

    sim::Setup users = readers::DropSetup("PCB", "PCBOARD.SYS", std::string(128, ' '));
    users.files["NODE1/USERS"] = std::string(400, ' ');
    users.files["NODE1/users/INSIDE"] = "";
    ExpectHalt(ReadSession(users), "\xFE ERROR opening file:  C:\\NODE1\\USERS!");
}

// On a host that finds names without regard to case, a file that passed the existence
// test fails to open only in a race; the message each format then gives, through the
// frame's own halt.
TEST(DropFileMessages, OpenFailureMessageOfEveryFile) {
    const std::vector<std::pair<const DropFileNames*, std::string>> cases = {
        {&kDoorSysFile, "DOOR.SYS!"},         {&kDorinfoDefFile, "DORINFO1.DEF!"},
        {&kCallinfoBbsFile, "CALLINFO.BBS!"}, {&kSfdoorsDatFile, "SFDOORS.DAT!"},
        {&kChainTxtFile, "CHAIN.TXT!"},       {&kTribbsSysFile, "TRIBBS.SYS!"},
        {&kPcboardSysFile, "PCBOARD.SYS!"},   {&kUsersFile, "USERS!"},
        {&kDoor32SysFile, "DOOR32.SYS!"},
    };
    for (const auto& [names, text] : cases) {
        SCOPED_TRACE(text);
        sim::Result r = sim::Run(sim::Setup{}, [names] {
            SessionInfo.DropPath = "c:\\bbs\\";
            HaltDropFileOpenFailed(*names);
        });
        ExpectHalt(r, "\xFE ERROR opening file:  C:\\BBS\\" + text);
    }
}

// Makes the drop file read-only (mode) to the door's process, as when a BBS running as
// another user leaves it: as root, the scenario gives up root for an unprivileged user.
std::function<void()> DropFileMode(const std::string& path, mode_t mode) {
    return [path, mode] {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        if (::geteuid() != 0) return;
        ASSERT_EQ(::chmod(".", 0755), 0);
        ASSERT_EQ(::setgid(65534), 0);
        ASSERT_EQ(::setuid(65534), 0);
    };
}

TEST(DropFileMessages, ReadOnlyDropFileIsRead) {
    const std::string tribbs = "1\r\nKIM PARK\r\n";
    sim::Result r = ReadSession(readers::DropSetup("TRIBBS", "TRIBBS.SYS", tribbs),
                                DropFileMode("NODE1/TRIBBS.SYS", 0444));
    readers::ExpectQuietReturn(r);
    readers::ExpectFields(r, {{"UserName", "KIM PARK"}});

    std::string pcboardSys(128, ' ');
    pcboardSys[23] = 1;  // the caller is user record 1
    pcboardSys[24] = 0;
    sim::Setup pcb = readers::DropSetup("PCB", "PCBOARD.SYS", pcboardSys);
    pcb.files["NODE1/USERS"] = std::string(400, ' ');
    r = ReadSession(pcb, [] {
        ASSERT_EQ(::chmod("NODE1/PCBOARD.SYS", 0444), 0);
        DropFileMode("NODE1/USERS", 0444)();
    });
    readers::ExpectQuietReturn(r);
}

// There, but not to be read: the open's message, not a missing file's.
TEST(DropFileMessages, UnreadableDropFileIsAnOpenError) {
    sim::Result r = ReadSession(readers::DropSetup("GAP", "DOOR.SYS", "COM1:\r\n"),
                                DropFileMode("NODE1/DOOR.SYS", 0));
    ExpectHalt(r, "\xFE ERROR opening file:  C:\\NODE1\\DOOR.SYS!");
}

// Deterministic noise, so a failure can be replayed.
std::string Noise(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return out;
}

TEST(DropFileMessages, HostileFilesEndInAMessageOrAReturn) {
    const std::vector<std::pair<const char*, std::string>> hostile = {
        {"binary noise", Noise(3000, 1)},
        {"more noise", Noise(700, 77)},
        {"NUL bytes", std::string(4096, '\0')},
        {"Ctrl-Z only", std::string(64, '\x1A')},
        {"CR only", std::string(10000, '\r')},
        {"LF only", std::string(10000, '\n')},
        {"one 200 KB line", std::string(200000, '7')},
        {"bytes 255", std::string(2000, '\xFF')},
        {"digits and line ends", Noise(2000, 5).replace(0, 10, "1\r\n2\n3\r\n4\n")},
    };
    std::vector<Format> formats = kTextFormats;
    formats.push_back({"PCB", "PCBOARD.SYS", nullptr});
    for (const Format& f : formats) {
        for (const auto& [what, contents] : hostile) {
            SCOPED_TRACE(std::string(f.keyword) + ", " + what);
            sim::Setup setup = readers::DropSetup(f.keyword, f.file, contents);
            setup.files["NODE1/USERS"] = contents;
            sim::Result r = ReadSession(setup);
            ASSERT_FALSE(r.crashed) << r.failure;
            if (r.returned) {
                EXPECT_EQ(r.console, "");
                continue;
            }
            ASSERT_TRUE(r.halted);
            EXPECT_EQ(r.exitCode, 0);
            if (f.readError != nullptr) {
                EXPECT_EQ(r.console, Message(ReadErrorMessage(f)));
            } else {
                EXPECT_TRUE(
                    r.console == Message(std::string(
                                     "\xFE ERROR reading from file: C:\\NODE1\\PCBOARD.SYS!")) ||
                    r.console ==
                        Message(std::string("\xFE ERROR reading from file: C:\\NODE1\\USERS!")))
                    << r.console;
            }
        }
    }
}

}  // namespace
