// Start-up and exit handler on the simulated PC: the IRQ parameter, first name, video
// segment, locked rate, the screen after start-up, and what every halt leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/DoorStart.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Dos.h"
#include "platform/TextScreen.h"
#include "platform/Uart16550.h"
#include "platform/sim/Sim.h"
#include "tests/support/ByteStreams.h"

namespace {

const std::string kIrqError = "\a\a\xFE ERROR: Invalid Nonstandard IRQ!\r\n";

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Config(const std::string& lockedBaud = "0") {
    return "RBBS\r\nC:\\\r\nfree text\r\nmore text\r\n" + lockedBaud + "\r\n";
}

// DORINFO1.DEF: port line, rate line, name in two parts, ANSI flag.
std::string Dorinfo(const std::string& port, const std::string& rate, bool ansi) {
    return "THE BBS\r\nSYSOP\r\nNAME\r\n" + port + "\r\n" + rate +
           " BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\n" + "TOWN\r\n" + (ansi ? "1" : "0") +
           "\r\n10\r\n60\r\n";
}

sim::Setup DropFileStart(const std::string& port, const std::string& rate, bool ansi) {
    sim::Setup setup;
    setup.args = {"DOOR.CFG"};
    setup.files["DOOR.CFG"] = Config();
    setup.files["DORINFO1.DEF"] = Dorinfo(port, rate, ansi);
    return setup;
}

// Started by a BBS as the session leader of the caller's terminal (forkpty).
sim::Setup OnCallersTerminal(sim::Setup setup) {
    setup.callersTerminal = true;
    return setup;
}

sim::Setup LocalStart() {
    sim::Setup setup;
    setup.args = {"DOOR.CFG", "/L"};
    setup.files["DOOR.CFG"] = Config();
    return setup;
}

// The sysop types the name at the local logon prompt.
void TypeNameAndStart(const std::string& name) {
    sim::Keys(name + "\r");
    DoorStart();
}

struct IrqCase {
    std::vector<std::string> args;
    bool refused;
    int irq;
};

TEST(DoorStartIrq, ParameterTwoIsTheIrqOrTheStandardOne) {
    const IrqCase cases[] = {
        {{"DOOR.CFG", "/L"}, false, 0},  {{"DOOR.CFG", "/l"}, false, 0},
        {{"DOOR.CFG"}, false, 0},        {{"DOOR.CFG", "5"}, false, 5},
        {{"DOOR.CFG", "0"}, false, 0},   {{"DOOR.CFG", "15"}, false, 15},
        {{"DOOR.CFG", "$F"}, false, 15}, {{"DOOR.CFG", " 7"}, false, 7},
        {{"DOOR.CFG", "+3"}, false, 3},  {{"DOOR.CFG", "5x"}, false, 0},
        {{"DOOR.CFG", "abc"}, false, 0}, {{"DOOR.CFG", "16"}, true, 0},
        {{"DOOR.CFG", "-1"}, true, 0},   {{"DOOR.CFG", "65541"}, true, 0},
        {{"DOOR.CFG", "$10"}, true, 0},  {{"DOOR.CFG", "5", "extra"}, false, 5},
    };
    for (const IrqCase& c : cases) {
        std::string label = c.args.size() > 1 ? c.args[1] : "(none)";
        sim::Setup setup = DropFileStart("COM0", "0", true);
        setup.args = c.args;
        sim::Result r = sim::Run(setup, [] {
            sim::Keys("SYSOP\r");  // for the local logon
            DoorStart();
            sim::Report("irq", std::to_string(SessionInfo.IrqOverride));
        });
        ASSERT_FALSE(r.crashed) << label << ": " << r.failure;
        if (c.refused) {
            EXPECT_TRUE(r.halted) << label;
            EXPECT_EQ(r.exitCode, 0) << label;
            EXPECT_NE(r.console.find(kIrqError), std::string::npos) << label;
        } else {
            EXPECT_TRUE(r.returned) << label;
            EXPECT_EQ(r.Value("irq"), std::to_string(c.irq)) << label;
            EXPECT_EQ(r.console.find("Nonstandard IRQ"), std::string::npos) << label;
        }
        EXPECT_BYTES_EQ(r.caller, "") << label;
    }
}

TEST(DoorStartIrq, RefusedBeforeThePortOpensSendsTheCallerNothing) {
    // The drop file already set a rate, so the exit handler's colour reset has no port.
    sim::Setup setup = DropFileStart("COM1", "2400", true);
    setup.args.push_back("99");
    sim::Result r = sim::Run(setup, [] { DoorStart(); });
    ASSERT_FALSE(r.crashed) << r.failure;
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.console.find(kIrqError), std::string::npos);
    EXPECT_BYTES_EQ(r.caller, "");
}

// Nobody could press a key in a local session without a keyboard: it ends at once, before
// the port or the screen are touched. A remote session without one runs.
TEST(DoorStart, LocalSessionWithoutAKeyboardEndsAtOnce) {
    const std::string message = "\a\a\xFE ERROR: Local session needs the local keyboard!\r\n";
    const struct {
        const char* what;
        sim::Setup setup;
        bool keyboard;
        bool ends;
    } cases[] = {
        {"drop file says local, headless", DropFileStart("COM0", "2400", true), false, true},
        {"rate 0, headless", DropFileStart("COM1", "0", true), false, true},
        {"drop file says local, a keyboard", DropFileStart("COM0", "2400", true), true, false},
        {"remote, headless", DropFileStart("COM1", "2400", true), false, false},
        {"drop file says local on the caller's terminal, headless",
         OnCallersTerminal(DropFileStart("COM0", "2400", true)), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Setup setup = c.setup;
        setup.keyboard = c.keyboard;
        sim::Result r = sim::Run(setup, [] { DoorStart(); });
        ASSERT_FALSE(r.crashed) << r.failure;
        if (c.ends) {
            EXPECT_TRUE(r.halted);
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.console, message);
            EXPECT_EQ(r.elapsedMs, 0u);
            EXPECT_FALSE(r.lineOpened);
        } else {
            EXPECT_TRUE(r.returned);
            EXPECT_EQ(r.console.find("keyboard"), std::string::npos);
        }
    }
    // The sysop's keyboard whose input ended after the local logon's name: the same end.
    sim::Result logon = sim::Run(LocalStart(), [] {
        sim::Keys("PAT\r");
        sim::EndKeyboard();
        DoorStart();
    });
    EXPECT_TRUE(logon.halted);
    EXPECT_NE(logon.console.find(message), std::string::npos) << logon.console;
}

// The start-up's checks keep their order: an IRQ out of range is what the sysop hears of,
// not the keyboard a local session would have needed after it.
TEST(DoorStart, AnIrqOutOfRangeIsReportedBeforeTheMissingKeyboard) {
    for (const char* irq : {"16", "-1"}) {
        SCOPED_TRACE(irq);
        sim::Setup setup = DropFileStart("COM0", "2400", true);
        setup.args.push_back(irq);
        setup.keyboard = false;
        sim::Result r = sim::Run(setup, [] { DoorStart(); });
        ASSERT_FALSE(r.crashed) << r.failure;
        EXPECT_TRUE(r.halted);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.console, kIrqError);
        EXPECT_FALSE(r.lineOpened);
    }
}

TEST(DoorStart, FirstNameIsTheNameUpToItsFirstBlank) {
    const struct {
        const char* userName;
        const char* firstName;
    } cases[] = {
        {"JOHN SMITH", "JOHN"}, {"CHER", "CHER"}, {" JOHN", ""}, {"A B C", "A"}, {"JOHN ", "JOHN"},
    };
    for (const auto& c : cases) {
        std::string name = c.userName;
        sim::Result r = sim::Run(LocalStart(), [name] {
            TypeNameAndStart(name);
            sim::Report("first", SessionInfo.FirstName.Str());
            sim::Report("user", SessionInfo.UserName.Str());
        });
        ASSERT_FALSE(r.crashed) << c.userName << ": " << r.failure;
        EXPECT_EQ(r.Value("user"), c.userName);
        EXPECT_EQ(r.Value("first"), c.firstName) << c.userName;
    }
}

TEST(DoorStart, MonochromeStartUsesTheMonochromeSegment) {
    for (uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
        sim::Setup setup = LocalStart();
        setup.videoMode = mode;
        sim::Result r = sim::Run(setup, [] {
            TypeNameAndStart("JOHN SMITH");
            sim::Report("segment", std::to_string(SessionInfo.VideoSegment));
        });
        ASSERT_FALSE(r.crashed) << r.failure;
        EXPECT_EQ(r.Value("segment"), std::to_string(mode == 7 ? 0xB000 : 0xB800));
    }
}

TEST(DoorStart, LockedRateWinsOverTheCallersRate) {
    const struct {
        const char* locked;
        int divisor;
    } cases[] = {{"19200", 6}, {"0", 48}};
    for (const auto& c : cases) {
        sim::Setup setup = DropFileStart("COM1", "2400", true);
        setup.files["DOOR.CFG"] = Config(c.locked);
        sim::Result r = sim::Run(setup, [] {
            DoorStart();
            sim::Report("open", ComPortOpen() ? "yes" : "no");
            sim::Report("divisor", std::to_string(pc::Uart(0).Divisor()));
            sim::Report("lcr", std::to_string(pc::Uart(0).Lcr()));
        });
        ASSERT_FALSE(r.crashed) << r.failure;
        EXPECT_EQ(r.Value("open"), "yes");
        EXPECT_EQ(r.Value("divisor"), std::to_string(c.divisor)) << c.locked;
        EXPECT_EQ(r.Value("lcr"), "3");  // 8 data bits, no parity, 1 stop bit
    }
}

TEST(DoorStart, LeavesAClearSessionWindowAboveTheStatusBar) {
    sim::Setup setup = LocalStart();
    setup.start = pc::DosTime{13, 45, 30, 99};
    sim::Result r = sim::Run(setup, [] {
        sim::AnswerInterrupts([](uint8_t number, pc::Registers& regs) {
            if (number == 0x2F && regs.ax == 0x1600) {
                regs.SetAL(0x03);  // Windows in enhanced mode
                return true;
            }
            return false;
        });
        uint8_t* video = pc::VideoMemory(pc::DisplaySegment());
        for (int i = 0; i < pc::kScreenBytes; i += 2) {
            video[i] = 'X';
            video[i + 1] = 0x1E;
        }
        pc::SnowCheck = true;
        pc::CurrentAttr = 0x4F;
        TypeNameAndStart("JOHN SMITH");
        const SessionTime& t = SessionInfo.SessionStart;
        sim::Report("start", std::to_string(t.Hour) + ":" + std::to_string(t.Minute) + ":" +
                                 std::to_string(t.Second));
        sim::Report("snow", pc::SnowCheck ? "on" : "off");
        sim::Report("multitasker", std::to_string(SessionInfo.MultitaskerKind));
    });
    ASSERT_FALSE(r.crashed) << r.failure;
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(r.Value("start"), "13:45:30");
    EXPECT_EQ(r.Value("snow"), "off");
    EXPECT_EQ(r.Value("multitasker"), "2");
    EXPECT_EQ(r.windowTop, 1);
    EXPECT_EQ(r.windowBottom, 23);
    EXPECT_EQ(r.attr, 0x07);
    EXPECT_EQ(r.cursorColumn, 1);
    EXPECT_EQ(r.cursorRow, 1);
    for (int y = 1; y <= 23; ++y) {
        EXPECT_EQ(TrimRight(r.Row(y)), "") << "row " << y;
        EXPECT_EQ(r.Attr(1, y), 0x07) << "row " << y;
        EXPECT_EQ(r.Attr(80, y), 0x07) << "row " << y;
    }
    EXPECT_EQ(r.Attr(1, 24), 0x70);
    EXPECT_EQ(r.Attr(80, 25), 0x70);
}

void PriorHandler() {
    sim::Report("prior handler", "ran");
}

TEST(DoorExitHandler, ClearsTheStatusRowsKeepsTheSessionAndEndsTheChain) {
    sim::Result r = sim::Run(LocalStart(), [] {
        pc::DosSetExitHandler(PriorHandler);
        TypeNameAndStart("JOHN SMITH");
        DoorSetColor(14, 1);
        DoorWrite("SESSION TEXT");
        pc::DosHalt(0);
    });
    ASSERT_FALSE(r.crashed) << r.failure;
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(TrimRight(r.Row(1)), "SESSION TEXT");
    for (int y : {24, 25}) {
        EXPECT_EQ(TrimRight(r.Row(y)), "") << "row " << y;
        EXPECT_EQ(r.Attr(1, y), 0x07) << "row " << y;
        EXPECT_EQ(r.Attr(80, y), 0x07) << "row " << y;
    }
    EXPECT_EQ(r.cursorColumn, 1);
    EXPECT_EQ(r.cursorRow, 24);
    EXPECT_EQ(r.attr, 0x07);
    EXPECT_BYTES_EQ(r.caller, "");
    EXPECT_FALSE(r.Reported("prior handler"));
}

TEST(DoorExitHandler, ResetsTheCallersColourOnlyWithAnsi) {
    for (bool ansi : {true, false}) {
        sim::Result r = sim::Run(DropFileStart("COM1", "2400", ansi), [] {
            DoorStart();
            sim::ClearCallerReceived();
            pc::DosHalt(0);
        });
        ASSERT_FALSE(r.crashed) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_BYTES_EQ(r.caller, ansi ? "\x1B[0;37;40m" : "") << ansi;
    }
}

TEST(DoorExitHandler, RunsAfterASetUpError) {
    sim::Setup setup;  // no configuration file named
    sim::Result r = sim::Run(setup, [] {
        uint8_t* video = pc::VideoMemory(pc::DisplaySegment());
        for (int i = 23 * 160; i < pc::kScreenBytes; i += 2) video[i] = 'X';
        DoorStart();
    });
    ASSERT_FALSE(r.crashed) << r.failure;
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.console.find("Config file name not specified"), std::string::npos);
    EXPECT_EQ(TrimRight(r.Row(24)), "");
    EXPECT_EQ(TrimRight(r.Row(25)), "");
    EXPECT_EQ(r.cursorRow, 24);
}

}  // namespace
