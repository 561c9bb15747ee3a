// The scenario runner: how a body ends, what comes back, expectations from the child,
// scripted events and the simulated clock.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/Bios.h"
#include "platform/Dos.h"
#include "platform/Idle.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"
#include "platform/sim/Sim.h"

namespace {

sim::Setup Quiet() {
    sim::Setup s;
    s.failOnCrash = false;
    return s;
}

TEST(SimRun, HaltBringsBackItsExitCodeAndTheScreen) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        pc::ConsoleWrite("hello");
        sim::Report("answer", "42");
        pc::DosHalt(3);
    });
    EXPECT_TRUE(r.halted);
    EXPECT_FALSE(r.returned);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.console, "hello");
    EXPECT_EQ(r.Row(1).substr(0, 6), "hello ");
    EXPECT_EQ(r.Attr(1, 1), 7);
    EXPECT_EQ(r.cursorColumn, 6);
    EXPECT_EQ(r.cursorRow, 1);
    EXPECT_EQ(r.Value("answer"), "42");
}

TEST(SimRun, BodyThatReturnsIsNotAHalt) {
    sim::Result r = sim::Run(sim::Setup{}, [] {});
    EXPECT_TRUE(r.returned);
    EXPECT_FALSE(r.halted);
    EXPECT_EQ(r.exitCode, -1);
}

int chainOrder = 0;
void Second() {
    sim::Report("second", std::to_string(++chainOrder));
}
void First() {
    sim::Report("first", std::to_string(++chainOrder));
    pc::DosSetExitHandler(&Second);
    pc::DosHalt(9);  // changes the code; the chain goes on
}

TEST(SimRun, ExitChainRunsEveryHandlerAndTheLastCodeWins) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        pc::DosSetExitHandler(&First);
        pc::DosHalt(0);
    });
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(r.Value("first"), "1");
    EXPECT_EQ(r.Value("second"), "2");
}

// A check for "" must not pass by a scenario that never got to its report.
TEST(SimRun, AValueNeverReportedFailsTheCheck) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        sim::Report("empty", "");
        pc::DosHalt(0);
        sim::Report("late", "");
    });
    EXPECT_TRUE(r.Reported("empty"));
    EXPECT_EQ(r.Value("empty"), "");
    EXPECT_FALSE(r.Reported("late"));
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(r.Value("late"), ""), "never reported \"late\"");
}

TEST(SimRun, ExpectationsInsideTheBodyReachTheParent) {
    EXPECT_NONFATAL_FAILURE(sim::Run(sim::Setup{}, [] { EXPECT_EQ(1, 2) << "inside"; }), "inside");
}

TEST(SimRun, CrashOfTheChildIsReported) {
    sim::Result r = sim::Run(Quiet(), [] { abort(); });
    EXPECT_TRUE(r.crashed);
    EXPECT_NE(r.failure.find("signal"), std::string::npos) << r.failure;
}

TEST(SimRun, ExceptionFromTheBodyIsACrashWithItsText) {
    sim::Result r = sim::Run(Quiet(), [] { throw std::runtime_error("bad thing"); });
    EXPECT_TRUE(r.crashed);
    EXPECT_NE(r.failure.find("bad thing"), std::string::npos) << r.failure;
}

TEST(SimRun, CrashFailsTheTestUnlessToldOtherwise) {
    EXPECT_NONFATAL_FAILURE(sim::Run(sim::Setup{}, [] { abort(); }), "scenario crashed");
}

TEST(SimRun, ArgumentsEnvironmentAndFilesAreThere) {
    sim::Setup s;
    s.args = {"CONFIG.CFG", "/L"};
    s.env["COMSPEC"] = "C:\\COMMAND.COM";
    s.files["CONFIG.CFG"] = "GAP\r\n";
    sim::Result r = sim::Run(s, [] {
        EXPECT_EQ(pc::DosParamCount(), 2);
        EXPECT_EQ(pc::DosParamStr(1), Text("CONFIG.CFG"));
        EXPECT_EQ(pc::DosParamStr(2), Text("/L"));
        bool found = false;
        EXPECT_EQ(pc::DosGetEnv("COMSPEC", &found), Text("C:\\COMMAND.COM"));
        EXPECT_TRUE(found);
        pc::DosHandle h;
        ASSERT_EQ(pc::DosOpen("config.cfg", pc::DosOpenMode::kRead, &h), 0);
        uint8_t buffer[16];
        uint16_t got = 0;
        EXPECT_EQ(pc::DosRead(h, buffer, sizeof buffer, &got), 0);
        EXPECT_EQ(got, 5);
        EXPECT_EQ(pc::DosClose(h), 0);
    });
    EXPECT_TRUE(r.returned);
}

TEST(SimRun, IdlePollingJumpsTheClockWithoutSpinning) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        pc::DosTime start = pc::DosGetTime();
        // Three idle minutes of a door's wait loop.
        for (;;) {
            pc::DosTime t = pc::DosGetTime();
            int elapsed = (t.minute - start.minute) * 60 + (t.second - start.second);
            if (elapsed >= 180) break;
            pc::KeyPressed();
        }
        sim::Report("sleeps", std::to_string(pc::IdleSleepCount()));
    });
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(r.elapsedMs, 180000u);
    EXPECT_LE(std::stoul(r.Value("sleeps")), 181u);
}

TEST(SimRun, OnIdleActionsRunOneAtEachWaitInOrder) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        sim::OnIdle([] { sim::Key('a'); });
        sim::OnIdle([] { sim::Report("second at", std::to_string(sim::NowMs())); });
        sim::OnIdle([] { sim::Key('b'); });
        uint8_t a = pc::ReadKey();
        uint8_t b = pc::ReadKey();
        sim::Report("keys", std::string{static_cast<char>(a), static_cast<char>(b)});
    });
    EXPECT_EQ(r.Value("keys"), "ab");
    EXPECT_EQ(r.Value("second at"), "0");
}

TEST(SimRun, ScriptedEventsRunWhenTheirTimeComes) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        sim::At(5000, [] { sim::Key('x'); });
        EXPECT_EQ(pc::ReadKey(), 'x');
        sim::Report("at", std::to_string(sim::NowMs()));
    });
    EXPECT_EQ(r.Value("at"), "5000");
}

TEST(SimRun, DelayMovesTheClockByItsLength) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        sim::OnIdle([] { sim::Report("onidle", "ran"); });
        pc::DosDelay(250);
        pc::DosDelay(1000);
    });
    EXPECT_EQ(r.elapsedMs, 1250u);
    EXPECT_FALSE(r.Reported("onidle"));  // a delay is not an idle wait
}

TEST(SimRun, WaitingForAKeyThatCannotComeIsCaught) {
    sim::Result r = sim::Run(Quiet(), [] { pc::ReadKey(); });
    EXPECT_TRUE(r.crashed);
    EXPECT_NE(r.failure.find("waited forever"), std::string::npos) << r.failure;
}

TEST(SimRun, ClockLimitEndsARunawayScenario) {
    sim::Setup s = Quiet();
    s.maxSimulatedSeconds = 10;
    sim::Result r = sim::Run(s, [] {
        for (;;) pc::BiosTicks();
    });
    EXPECT_TRUE(r.crashed);
    EXPECT_NE(r.failure.find("passed 10 s"), std::string::npos) << r.failure;
}

TEST(SimRun, WallClockLimitKillsAHungScenario) {
    sim::Setup s = Quiet();
    s.maxWallSeconds = 1;
    sim::Result r = sim::Run(s, [] {
        for (;;) pause();
    });
    EXPECT_TRUE(r.crashed);
    EXPECT_NE(r.failure.find("real time"), std::string::npos) << r.failure;
}

TEST(SimRun, ScreenAndConsoleStateAtTheEnd) {
    sim::Setup s;
    s.videoMode = 7;
    sim::Result r = sim::Run(s, [] {
        pc::ConsoleSetWindow(1, 24, 80, 25);
        pc::CurrentAttr = 0x70;
        pc::ConsoleWrite("bar");
        sim::Report("row", sim::ScreenRow(24).substr(0, 3));
        pc::DosHalt(0);
    });
    EXPECT_EQ(r.Value("row"), "bar");
    EXPECT_EQ(r.Row(24).substr(0, 3), "bar") << "the monochrome segment on display";
    EXPECT_EQ(r.windowTop, 24);
    EXPECT_EQ(r.windowBottom, 25);
    EXPECT_EQ(r.attr, 0x70);
    EXPECT_EQ(r.cursorColumn, 4);
    EXPECT_EQ(r.cursorRow, 24);
}

}  // namespace
