// BIOS and DOS answers: the tick count, video interrupt 10h, the software interrupts
// of the multitasker checks, the keyboard buffer, and the DOS services over the back ends.
#include <gtest/gtest.h>

#include <string>

#include "platform/Bios.h"
#include "platform/Dos.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"
#include "platform/sim/Sim.h"

namespace {

TEST(BiosTicks, CountAt18Point2HzAndWrapAt16Bits) {
    struct Case {
        uint32_t ms;
        uint16_t ticks;
    };
    // 1193182 / 65536 ticks a second; an hour is 65543 ticks, so the word has wrapped.
    const Case cases[] = {{0, 0}, {54, 0}, {55, 1}, {1000, 18}, {60000, 1092}, {3600000, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        sim::Setup s;
        sim::Result r = sim::Run(s, [&c] {
            for (uint32_t left = c.ms; left > 0;) {
                uint16_t step = left > 60000 ? 60000 : static_cast<uint16_t>(left);
                pc::DosDelay(step);
                left -= step;
            }
            sim::Report("ticks", std::to_string(pc::BiosTicks()));
        });
        EXPECT_EQ(r.Value("ticks"), std::to_string(c.ticks));
    }
}

TEST(VideoBios, CursorShapeAndPosition) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        pc::Registers regs;
        regs.ax = 0x0300;
        pc::ConsoleGotoXY(12, 5);
        pc::Intr(0x10, regs);
        EXPECT_EQ(regs.cx, 0x0607);
        EXPECT_EQ(regs.dx, 0x040B) << "row and column from 0";
        regs.ax = 0x0100;
        regs.cx = 0x2000;
        pc::Intr(0x10, regs);
        EXPECT_EQ(pc::ConsoleCursorShape(), 0x2000);
        regs.ax = 0x0300;
        regs.cx = 0;
        pc::Intr(0x10, regs);
        EXPECT_EQ(regs.cx, 0x2000);
    });
    EXPECT_TRUE(r.returned);
}

TEST(VideoBios, AnEgaOrVgaAnswersTheFontCallSoNoSnowCheck) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        pc::Registers regs;
        regs.ax = 0x1130;
        regs.bx = 0;
        pc::Intr(0x10, regs);
        EXPECT_EQ(regs.DL(), 24);
        EXPECT_FALSE(pc::SnowCheck);
        EXPECT_EQ(pc::BiosModeControlByte(), 0x29);
        EXPECT_EQ(pc::BiosStartupVideoMode(), 3);
    });
    EXPECT_TRUE(r.returned);
}

TEST(VideoBios, SnowCheckStartsOnOnlyForACgaInColourText) {
    struct Case {
        bool cga;
        uint8_t mode;
        bool snow;
    };
    const Case cases[] = {{false, 3, false}, {true, 3, true}, {true, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cga " << c.cga << " mode " << int{c.mode});
        sim::Setup s;
        s.cga = c.cga;
        s.videoMode = c.mode;
        sim::Result r = sim::Run(s, [] { sim::Report("snow", pc::SnowCheck ? "on" : "off"); });
        EXPECT_EQ(r.Value("snow"), c.snow ? "on" : "off");
    }
}

TEST(SoftwareInterrupts, PlainDosAnswers) {
    struct Case {
        const char* name;
        uint8_t number;
        uint16_t ax;
        uint16_t expectedAx;
    };
    const Case cases[] = {
        {"DESQview check: date refused", 0x21, 0x2B01, 0x2BFF},
        {"DOS version 6.22", 0x21, 0x3000, (22 << 8) | 6},
        {"no Windows in enhanced mode", 0x2F, 0x1600, 0x1600},
        {"time-slice release is not there", 0x2F, 0x1680, 0x1680},
        {"DESQview pause is not there", 0x15, 0x1000, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Result r = sim::Run(sim::Setup{}, [&c] {
            pc::Registers regs;
            regs.ax = c.ax;
            regs.cx = 0x4445;
            regs.dx = 0x5351;
            pc::Intr(c.number, regs);
            sim::Report("ax", std::to_string(regs.ax));
        });
        EXPECT_EQ(r.Value("ax"), std::to_string(c.expectedAx));
    }
}

TEST(SoftwareInterrupts, BackEndAnswersFirst) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        int releases = 0;
        sim::AnswerInterrupts([&](uint8_t number, pc::Registers& regs) {
            if (number == 0x2F && regs.ax == 0x1600) {
                regs.SetAL(0x03);
                return true;
            }
            if (number == 0x2F && regs.ax == 0x1680) {
                ++releases;
                regs.SetAL(0x00);
                return true;
            }
            return false;
        });
        pc::Registers regs;
        regs.ax = 0x1600;
        pc::Intr(0x2F, regs);
        EXPECT_EQ(regs.AL(), 0x03);
        regs.ax = 0x1680;
        pc::Intr(0x2F, regs);
        EXPECT_EQ(releases, 1);
        regs.ax = 0x3000;
        pc::Intr(0x21, regs);
        EXPECT_EQ(regs.AL(), 6) << "what the back end leaves goes to plain DOS";
    });
    EXPECT_TRUE(r.returned);
}

TEST(SoftwareInterrupts, Os2IdleCallsAreCountedAndLetTimePass) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        for (int i = 0; i < 80; ++i) pc::Os2IdleCall();
        sim::Report("calls", std::to_string(pc::Os2IdleCallCount()));
    });
    EXPECT_EQ(r.Value("calls"), "80");
    EXPECT_GT(r.elapsedMs, 0u) << "an idle call is a poll like any other";
}

TEST(Keyboard, OrdinaryAndExtendedKeys) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        EXPECT_FALSE(pc::KeyPressed());
        sim::Key('a');
        sim::ExtendedKey(0x3B);
        EXPECT_TRUE(pc::KeyPressed());
        EXPECT_EQ(pc::ReadKey(), 'a');
        EXPECT_EQ(pc::ReadKey(), 0);
        EXPECT_TRUE(pc::KeyPressed()) << "the scan code is still to come";
        EXPECT_EQ(pc::ReadKey(), 0x3B);
        EXPECT_FALSE(pc::KeyPressed());
        EXPECT_FALSE(pc::KeyboardAtEnd());
    });
    EXPECT_TRUE(r.returned);
}

TEST(Keyboard, AtEndKeysStillWaitingComeFirstThenZeros) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        sim::Key('q');
        sim::EndKeyboard();
        EXPECT_TRUE(pc::KeyboardAtEnd());
        EXPECT_EQ(pc::ReadKey(), 'q');
        EXPECT_EQ(pc::ReadKey(), 0);
        EXPECT_EQ(pc::ReadKey(), 0);
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

TEST(Keyboard, NoSysopKeyboardIsAtEndFromTheStart) {
    sim::Setup s;
    s.keyboard = false;
    sim::Result r = sim::Run(s, [] {
        EXPECT_TRUE(pc::KeyboardAtEnd());
        EXPECT_EQ(pc::ReadKey(), 0);
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

TEST(Dos, EachHostArgumentIsOneParameter) {
    sim::Setup s;
    s.args = {"/home/bbs/my door.cfg", "/L", "extra"};
    s.program = "C:\\BBS\\BECKON.EXE";
    sim::Result r = sim::Run(s, [] {
        EXPECT_EQ(pc::DosParamCount(), 3);
        EXPECT_EQ(pc::DosParamStr(0), Text("C:\\BBS\\BECKON.EXE"));
        EXPECT_EQ(pc::DosParamStr(1), Text("/home/bbs/my door.cfg"));
        EXPECT_EQ(pc::DosParamStr(2), Text("/L"));
        EXPECT_EQ(pc::DosParamStr(3), Text("extra"));
        EXPECT_EQ(pc::DosParamStr(4), Text(""));
        EXPECT_EQ(pc::DosParamStr(-1), Text(""));
    });
    EXPECT_TRUE(r.returned);
}

TEST(Dos, EnvironmentFoundOrNot) {
    sim::Setup s;
    s.env["COMSPEC"] = "C:\\COMMAND.COM";
    s.env["EMPTY"] = "";
    sim::Result r = sim::Run(s, [] {
        bool found = false;
        EXPECT_EQ(pc::DosGetEnv("COMSPEC", &found), Text("C:\\COMMAND.COM"));
        EXPECT_TRUE(found);
        EXPECT_EQ(pc::DosGetEnv("EMPTY", &found), Text(""));
        EXPECT_TRUE(found);
        EXPECT_EQ(pc::DosGetEnv("MISSING", &found), Text(""));
        EXPECT_FALSE(found);
    });
    EXPECT_TRUE(r.returned);
}

TEST(Dos, TimeOfDayWithHundredthsAndMidnight) {
    sim::Setup s;
    s.start = pc::DosTime{23, 59, 59, 50};
    sim::Result r = sim::Run(s, [] {
        pc::DosTime t = pc::DosGetTime();
        EXPECT_EQ(t.hundredths, 50);
        pc::DosDelay(730);
        t = pc::DosGetTime();
        EXPECT_EQ(t.hour, 0);
        EXPECT_EQ(t.minute, 0);
        EXPECT_EQ(t.second, 0);
        EXPECT_EQ(t.hundredths, 23);
        sim::SetTimeOfDay(12, 30, 15);
        t = pc::DosGetTime();
        EXPECT_EQ(t.hour, 12);
        EXPECT_EQ(t.minute, 30);
        EXPECT_EQ(t.second, 15);
    });
    EXPECT_TRUE(r.returned);
}

TEST(Dos, ExecRunsTheProgramAndReportsFailure) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        EXPECT_EQ(pc::DosExec("C:\\COMMAND.COM", ""), 0);
        EXPECT_EQ(pc::DosExec("", ""), pc::dos_error::kFileNotFound);
        sim::AnswerExec([](const std::string&, const std::string& line) {
            sim::Report("line", line);
            return 8;
        });
        EXPECT_EQ(pc::DosExec("X.EXE", "/C DIR"), 8);
    });
    ASSERT_EQ(r.execs.size(), 3u);
    EXPECT_EQ(r.execs[0].program, "C:\\COMMAND.COM");
    EXPECT_EQ(r.execs[0].commandLine, "");
    EXPECT_EQ(r.Value("line"), "/C DIR");
}

}  // namespace
