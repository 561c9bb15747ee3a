// The page-status door on the simulated PC: the box as the sysop's screen shows it while
// the door waits for its key, the bytes a caller receives, the node file's cases, and what
// is left when the door ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>

#include "door/Beckon.h"
#include "platform/TextScreen.h"
#include "platform/sim/Sim.h"
#include "tests/support/ByteStreams.h"

namespace {

const std::string C7 = "\x1B[0;37;40m";
const std::string kMargin(18, ' ');
const std::string kSide = "\xB3";
const std::string kFooter = " Page the Sysop from the BBS main menu ";

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string Blanks(int n) {
    return std::string(static_cast<size_t>(n), ' ');
}

std::string NodeFile(int byte7, size_t size = 512) {
    std::string record(size, '\0');
    if (size > 7) record[7] = static_cast<char>(byte7);
    return record;
}

// The screen as the door left it at its key wait.
struct Screen {
    std::array<uint8_t, 4000> cells{};
    std::string Row(int y) const {
        std::string s;
        for (int x = 1; x <= 80; ++x) s += static_cast<char>(Char(x, y));
        return TrimRight(s);
    }
    uint8_t Char(int x, int y) const { return cells[(y - 1) * 160 + (x - 1) * 2]; }
    uint8_t Attr(int x, int y) const { return cells[(y - 1) * 160 + (x - 1) * 2 + 1]; }
};

// At the door's first wait: the screen is reported, then the given key ends the wait.
void SnapshotThenPress(char localKey, const std::string& callerKey) {
    sim::OnIdle([localKey, callerKey] {
        const uint8_t* video = pc::VideoMemory(pc::DisplaySegment());
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        for (int i = 0; i < pc::kScreenBytes; ++i) {
            hex += kHex[video[i] >> 4];
            hex += kHex[video[i] & 15];
        }
        sim::Report("screen", hex);
        sim::Report("cursor", std::to_string(pc::ConsoleCursorX()) + "," +
                                  std::to_string(pc::ConsoleCursorY()));
        if (localKey) sim::Key(static_cast<uint8_t>(localKey));
        if (!callerKey.empty()) sim::CallerSends(callerKey);
    });
}

Screen ScreenAtWait(sim::Result& r) {
    Screen s;
    const std::string hex = r.Value("screen");
    for (size_t i = 0; i + 1 < hex.size() && i / 2 < s.cells.size(); i += 2) {
        s.cells[i / 2] = static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return s;
}

const char* kConfig = "SF\r\nC:\\\r\nfree text\r\nmore text\r\n0\r\n";

sim::Setup LocalLogon(const std::string& nodeFile) {
    sim::Setup setup;
    setup.args = {"BECKON.CFG", "/L"};
    setup.files["BECKON.CFG"] = kConfig;
    setup.files["SFNODE.DAT"] = nodeFile;
    return setup;
}

// A caller from an RBBS board: COM1 (or COM0 for none) at 2400, ANSI as told.
sim::Setup DropFileCaller(const std::string& port, bool ansi, int byte7 = 1) {
    sim::Setup setup;
    setup.args = {"BECKON.CFG"};
    setup.files["BECKON.CFG"] = "RBBS\r\nC:\\\r\n\r\n\r\n0\r\n";
    setup.files["DORINFO1.DEF"] = "THE BBS\r\nSYSOP\r\nNAME\r\n" + port +
                                  "\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\nTOWN\r\n" +
                                  (ansi ? "1" : "0") + "\r\n10\r\n60\r\n";
    setup.files["SFNODE.DAT"] = NodeFile(byte7);
    return setup;
}

sim::Result RunLocal(const sim::Setup& setup, const std::string& name = "JOHN SMITH",
                     char key = '\r') {
    return sim::Run(setup, [name, key] {
        sim::Keys(name + "\r");
        SnapshotThenPress(key, "");
        BeckonMain();
    });
}

void ExpectSpan(const Screen& s, int y, int from, int to, uint8_t attr) {
    for (int x = from; x <= to; ++x) {
        EXPECT_EQ(s.Attr(x, y), attr) << "row " << y << " column " << x;
    }
}

void ExpectBox(const Screen& s, bool available, bool colours) {
    std::string status = available ? "Available" + Blanks(9) : "Not Available" + Blanks(5);
    EXPECT_EQ(s.Row(1) + s.Row(2) + s.Row(3), "");
    EXPECT_EQ(s.Row(4), kMargin + "Hi JOHN,");
    EXPECT_EQ(s.Row(5), kMargin + "\xD5" + Repeat("\xCD", 24) + "[ Beckon v4.2 ]\xB8");
    EXPECT_EQ(s.Row(6), kMargin + kSide + Blanks(39) + kSide);
    EXPECT_EQ(s.Row(7), kMargin + kSide + Blanks(7) + "Your Sysop Is " + status + kSide);
    EXPECT_EQ(s.Row(8), kMargin + kSide + Blanks(15) + "For Chat!" + Blanks(15) + kSide);
    EXPECT_EQ(s.Row(9), s.Row(6));
    EXPECT_EQ(s.Row(10), kMargin + kSide + kFooter + kSide);
    EXPECT_EQ(s.Row(11), kMargin + "\xD4" + Repeat("\xCD", 39) + "\xBE");
    EXPECT_EQ(s.Row(12) + s.Row(13), "");
    EXPECT_EQ(s.Row(14), "< ENTER >");

    if (!colours) {
        for (int y = 4; y <= 14; ++y) ExpectSpan(s, y, 1, 80, 0x07);
        return;
    }
    ExpectSpan(s, 4, 19, 26, 14);
    ExpectSpan(s, 5, 19, 44, 9);
    ExpectSpan(s, 5, 45, 56, 14);
    ExpectSpan(s, 5, 57, 59, 9);
    ExpectSpan(s, 6, 19, 59, 9);
    ExpectSpan(s, 7, 19, 26, 9);
    ExpectSpan(s, 7, 27, 40, 15);
    ExpectSpan(s, 7, 41, available ? 49 : 53, available ? 10 : 12);
    ExpectSpan(s, 7, available ? 50 : 54, 58, 15);
    ExpectSpan(s, 7, 59, 59, 9);
    ExpectSpan(s, 8, 19, 34, 9);
    ExpectSpan(s, 8, 35, 58, 15);
    ExpectSpan(s, 8, 59, 59, 9);
    for (int y = 9; y <= 11; ++y) ExpectSpan(s, y, 19, 59, 9);
    ExpectSpan(s, 14, 1, 9, 15);
}

// What every end of the door leaves: exit code 0, rows 24-25 blank grey, cursor at row 24.
void ExpectOrderlyEnd(const sim::Result& r) {
    ASSERT_FALSE(r.crashed) << r.failure;
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
    for (int y : {24, 25}) {
        EXPECT_EQ(TrimRight(r.Row(y)), "") << "row " << y;
        EXPECT_EQ(r.Attr(1, y), 0x07) << "row " << y;
    }
    EXPECT_EQ(r.cursorColumn, 1);
    EXPECT_EQ(r.cursorRow, 24);
}

TEST(Beckon, AvailableSysopInColour) {
    sim::Result r = RunLocal(LocalLogon(NodeFile(1)));
    ExpectOrderlyEnd(r);
    EXPECT_EQ(r.ending, "key");
    ExpectBox(ScreenAtWait(r), true, true);
    EXPECT_EQ(r.Value("cursor"), "10,14");
    EXPECT_NE(r.console.find("\xFE Please enter your name: "), std::string::npos);
    for (int y = 1; y <= 23; ++y) EXPECT_EQ(TrimRight(r.Row(y)), "") << "final clear, row " << y;
    EXPECT_BYTES_EQ(r.caller, "");
}

TEST(Beckon, AnyOtherByteIsNotAvailable) {
    for (int byte7 : {0, 2, 255}) {
        sim::Result r = RunLocal(LocalLogon(NodeFile(byte7)));
        ExpectOrderlyEnd(r);
        ExpectBox(ScreenAtWait(r), false, true);
    }
}

TEST(Beckon, ShortOrLongNodeFileCountsOnlyByte7) {
    const struct {
        size_t size;
        bool available;
    } cases[] = {{0, false}, {7, false}, {8, true}, {100, true}, {600, true}};
    for (const auto& c : cases) {
        sim::Result r = RunLocal(LocalLogon(NodeFile(1, c.size)));
        ExpectOrderlyEnd(r);
        std::string want = c.available ? "Your Sysop Is Available" : "Your Sysop Is Not Available";
        EXPECT_NE(ScreenAtWait(r).Row(7).find(want), std::string::npos) << c.size;
    }
}

TEST(Beckon, ReadOnlyNodeFileIsStillRead) {
    // Usual when the BBS runs as another user; the door only ever asks to read it.
    sim::Setup setup = LocalLogon(NodeFile(1));
    sim::Result r = sim::Run(setup, [] {
        chmod("SFNODE.DAT", 0444);
        sim::Keys("JOHN SMITH\r");
        SnapshotThenPress('\r', "");
        BeckonMain();
    });
    ExpectOrderlyEnd(r);
    ExpectBox(ScreenAtWait(r), true, true);
}

TEST(Beckon, CallerWithoutAnsiGetsTheBoxWithoutColours) {
    sim::Result r = sim::Run(DropFileCaller("COM0", false), [] {
        SnapshotThenPress('\r', "");
        BeckonMain();
    });
    ExpectOrderlyEnd(r);
    ExpectBox(ScreenAtWait(r), true, false);
}

TEST(Beckon, RemoteCallerWithAnsi) {
    sim::Result r = sim::Run(DropFileCaller("COM1", true), [] {
        SnapshotThenPress(0, "x");  // any key of the caller's ends the wait
        BeckonMain();
    });
    ExpectOrderlyEnd(r);
    ExpectBox(ScreenAtWait(r), true, true);
    const std::string& c = r.caller;
    EXPECT_EQ(c.rfind("\x1B[2J\x1B[H", 0), 0u);
    EXPECT_NE(c.find("\x1B[0;1;37;40mYour Sysop Is \x1B[0;1;32;40mAvailable\x1B[0;1;37;40m" +
                     Blanks(9) + "\x1B[0;1;34;40m" + kSide + C7 + "\r\n"),
              std::string::npos);
    EXPECT_NE(c.find("\x1B[0;1;37;40m< ENTER >"), std::string::npos);
    // Two empty lines, the final clear, and the exit handler's reset come last.
    std::string end = "< ENTER >" + C7 + "\r\n\x1B[0;1;37;40m" + C7 + "\r\n\x1B[0;1;37;40m" +
                      "\x1B[2J\x1B[H" + C7;
    ASSERT_GE(c.size(), end.size());
    EXPECT_EQ(c.substr(c.size() - end.size()), end);
}

TEST(Beckon, RemoteCallerWithoutAnsiStillGetsClearsAndLineEndColours) {
    sim::Result r = sim::Run(DropFileCaller("COM1", false), [] {
        SnapshotThenPress(0, "\r");
        BeckonMain();
    });
    ExpectOrderlyEnd(r);
    const std::string& c = r.caller;
    EXPECT_NE(c.find(kSide + Blanks(7) + "Your Sysop Is Available" + Blanks(9) + kSide),
              std::string::npos);
    // The only sequences are the clears and the grey around line ends.
    int clears = 0;
    for (size_t at = c.find('\x1B'); at != std::string::npos; at = c.find('\x1B', at + 1)) {
        if (c.compare(at, 7, "\x1B[2J\x1B[H") == 0) {
            ++clears;
            at += 4;
        } else {
            EXPECT_EQ(c.compare(at, C7.size(), C7), 0) << "at " << at;
        }
    }
    EXPECT_EQ(clears, 2);
}

TEST(Beckon, GreetingUsesTheFirstWordOfTheName) {
    const struct {
        const char* name;
        const char* greeting;
    } cases[] = {{"JOHN SMITH", "Hi JOHN,"}, {"CHER", "Hi CHER,"}, {" JOHN", "Hi ,"}};
    for (const auto& c : cases) {
        sim::Result r = RunLocal(LocalLogon(NodeFile(1)), c.name, 'q');
        ExpectOrderlyEnd(r);
        EXPECT_EQ(ScreenAtWait(r).Row(4), kMargin + c.greeting) << c.name;
    }
}

TEST(Beckon, MissingNodeFileIsReportedLocallyOnly) {
    for (bool remote : {false, true}) {
        sim::Setup setup = remote ? DropFileCaller("COM1", true) : LocalLogon("");
        setup.files.erase("SFNODE.DAT");
        sim::Result r = sim::Run(setup, [] {
            sim::Keys("JOHN SMITH\r");
            BeckonMain();
        });
        ExpectOrderlyEnd(r);
        EXPECT_NE(r.console.find("ERROR 2 : SFNODE.DAT FILE NOT FOUND!\r\n"
                                 "        : I NEED THIS FILE IN ORDER TO RUN...\r\n"),
                  std::string::npos);
        EXPECT_EQ(r.ending, "halt");
        EXPECT_EQ(r.haltMessage,
                  "ERROR 2 : SFNODE.DAT FILE NOT FOUND!\n"
                  "        : I NEED THIS FILE IN ORDER TO RUN...\n");
        EXPECT_NE(TrimRight(r.Row(1)).find("ERROR 2"), std::string::npos);
        for (int y = 3; y <= 23; ++y) EXPECT_EQ(TrimRight(r.Row(y)), "") << "row " << y;
        // The caller sees only the exit handler's colour reset.
        EXPECT_BYTES_EQ(r.caller, remote ? C7 : "");
    }
}

TEST(Beckon, NodeFileThatCannotBeOpenedIsReported) {
    sim::Setup setup = LocalLogon("");
    setup.files.erase("SFNODE.DAT");
    sim::Result r = sim::Run(setup, [] {
        mkdir("SFNODE.DAT", 0755);
        sim::Keys("JOHN SMITH\r");
        BeckonMain();
    });
    ExpectOrderlyEnd(r);
    EXPECT_NE(r.console.find("ERROR 5 : SFNODE.DAT CANNOT BE OPENED!\r\n"
                             "        : I NEED THIS FILE IN ORDER TO RUN...\r\n"),
              std::string::npos);
    EXPECT_EQ(r.haltMessage,
              "ERROR 5 : SFNODE.DAT CANNOT BE OPENED!\n"
              "        : I NEED THIS FILE IN ORDER TO RUN...\n");
    EXPECT_EQ(r.console.find("Your Sysop Is"), std::string::npos);
}

}  // namespace
