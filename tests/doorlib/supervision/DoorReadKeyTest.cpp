// Waiting for a key: which side's key comes first, and the three endings with their
// timing (carrier, three idle minutes, the time limit).
#include <gtest/gtest.h>

#include <cstring>

#include "doorlib/session/DoorStart.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "platform/Keyboard.h"
#include "tests/doorlib/supervision/DoorScenario.h"
#include "tests/support/ByteStreams.h"

namespace {

using scenario::Caller;
using scenario::DoorSetup;
using scenario::DrawTimes;

const char kIdleMessage[] = "Keyboard input time has expired!";
const char kTimeMessage[] = "Sorry, your time has expired!";
const char kCarrierMessage[] = "Loss of Carrier Detected!  Returning to BBS!";

// What the platform is told of each ending, for the host's log.
std::string EndingOf(const std::string& message) {
    if (message == kIdleMessage) return "inactivity";
    if (message == kTimeMessage) return "time used up";
    if (message == kCarrierMessage) return "carrier lost";
    return "?";
}

// The ending's text sits on row 22 in yellow once its line end has scrolled the window;
// the platform hears why the door ends (no halt message: the session's text is not one).
void ExpectEnding(const sim::Result& r, const std::string& message) {
    EXPECT_TRUE(r.halted) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.ending, EndingOf(message));
    EXPECT_EQ(r.haltMessage, "");
    EXPECT_EQ(r.Row(22).substr(0, message.size()), message);
    EXPECT_EQ(r.Attr(1, 22), 0x0E);
    std::string shown = scenario::Goto(1, 23) + scenario::Colour(0x0E);
    EXPECT_NE(r.caller.find(shown), std::string::npos);
    EXPECT_NE(r.caller.find(message), std::string::npos);
}

// Expected ms of a draw: at the whole second or within the second after it.
void ExpectNear(uint64_t actual, uint64_t expected, const char* what) {
    EXPECT_GE(actual, expected) << what;
    EXPECT_LT(actual, expected + 1000) << what;
}

TEST(DoorReadKey, TakesTheLocalKeyBeforeTheReceivedByte) {
    sim::Result r = sim::Run(DoorSetup(), [] {
        DoorStart();
        sim::CallerSends(std::string("b\0", 2));
        sim::Key('a');
        EXPECT_EQ(DoorReadKey(), 'a');
        EXPECT_EQ(DoorReadKey(), 'b');
        EXPECT_EQ(DoorReadKey(), 0);  // a received 0 is a key like any other
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

TEST(DoorReadKey, ExtendedKeyStartsANewCycleAndIsNeverReturned) {
    sim::Result r = sim::Run(DoorSetup(), [] {
        DoorStart();
        scenario::RecordStatusBarDraws();
        sim::ExtendedKey(pc::scan::kF8);
        sim::Key('x');
        EXPECT_EQ(DoorReadKey(), 'x');
    });
    EXPECT_TRUE(r.returned) << r.failure;
    EXPECT_EQ(DrawTimes(r).size(), 2u);  // one per cycle
}

TEST(DoorReadKey, InactivityEndsAfterThreeIdlePeriods) {
    const pc::DosTime starts[] = {{10, 0, 0, 0}, {23, 59, 30, 0}};
    for (const pc::DosTime& start : starts) {
        sim::Setup setup = DoorSetup();
        setup.start = start;
        sim::Result r = sim::Run(setup, [] {
            DoorStart();
            scenario::RecordStatusBarDraws();
            DoorReadKey();
        });
        SCOPED_TRACE(std::to_string(start.hour) + ":" + std::to_string(start.minute));
        ExpectEnding(r, kIdleMessage);
        std::vector<uint64_t> draws = DrawTimes(r);
        ASSERT_EQ(draws.size(), 4u);
        EXPECT_LT(draws[0], 1000u);
        ExpectNear(draws[1], 61000, "first idle minute");
        ExpectNear(draws[2], 122000, "second idle minute");
        ExpectNear(draws[3], 183000, "third idle minute");
        ExpectNear(r.elapsedMs, draws[3] + 1000, "one-second pause before the end");
    }
}

TEST(DoorReadKey, SysopKeyRestartsTheIdleCount) {
    sim::Result r = sim::Run(DoorSetup(), [] {
        DoorStart();
        scenario::RecordStatusBarDraws();
        sim::At(125000, [] { sim::ExtendedKey(pc::scan::kF7); });
        DoorReadKey();
    });
    ExpectEnding(r, kIdleMessage);
    std::vector<uint64_t> draws = DrawTimes(r);
    // entry, 61, 122, F7's own, the new cycle's, then three more idle minutes
    ASSERT_EQ(draws.size(), 8u);
    ExpectNear(draws[3], 125000, "F7");
    ExpectNear(draws[7], 308000, "third idle minute after F7");
    ExpectNear(r.elapsedMs, 309000, "end");
}

TEST(DoorReadKey, TimeLimitEndsAtTheMinuteItRunsOut) {
    Caller caller;
    caller.minutes = 10;
    sim::Result r = sim::Run(DoorSetup(caller), [] {
        DoorStart();  // session starts 10:00:00
        sim::SetTimeOfDay(10, 9, 58);
        DoorReadKey();
    });
    ExpectEnding(r, kTimeMessage);
    // 10:09:59 still has a minute left; 10:10:00 ends it, then the pause.
    ExpectNear(r.elapsedMs, 3000, "end");
}

TEST(DoorReadKey, TakingMoreMinutesThanLeftEndsTheNextWait) {
    Caller caller;
    caller.minutes = 3;
    sim::Result r = sim::Run(DoorSetup(caller), [] {
        DoorStart();
        sim::ExtendedKey(pc::scan::kF6);
        DoorReadKey();
    });
    ExpectEnding(r, kTimeMessage);
    EXPECT_LT(r.elapsedMs, 2000u);
}

TEST(DoorReadKey, CarrierGoneAtEntryEndsAtOnceEvenWithAKeyWaiting) {
    sim::Setup setup = DoorSetup();
    setup.carrier = false;
    sim::Result r = sim::Run(setup, [] {
        DoorStart();
        sim::Key('a');
        DoorReadKey();
        ADD_FAILURE() << "DoorReadKey returned";
    });
    ExpectEnding(r, kCarrierMessage);
    EXPECT_LT(r.elapsedMs, 500u);  // no pause
}

TEST(DoorReadKey, CarrierLostDuringTheWaitEndsItAtOnce) {
    sim::Result r = sim::Run(DoorSetup(), [] {
        DoorStart();
        sim::At(5000, [] { sim::SetCarrier(false); });
        DoorReadKey();
        ADD_FAILURE() << "DoorReadKey returned";
    });
    ExpectEnding(r, kCarrierMessage);
    EXPECT_EQ(r.caller.find(kIdleMessage), std::string::npos);
    ExpectNear(r.elapsedMs, 5000, "carrier ending");  // no pause, no idle limit
}

// A caller's XOFF with no XON after it holds no ending: the message is shown to the
// sysop and dropped for the caller, and the door ends on time.
TEST(DoorReadKey, AnXoffHoldsNoEnding) {
    const struct {
        const char* name;
        int16_t minutes;
        const char* message;
        uint64_t endsMs;
    } cases[] = {
        {"inactivity", 60, kIdleMessage, 184000},
        {"time limit", 1, kTimeMessage, 61000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Caller caller;
        caller.minutes = c.minutes;
        sim::Result r = sim::Run(DoorSetup(caller), [] {
            DoorStart();
            sim::ClearCallerReceived();
            sim::CallerSends("\x13");
            DoorReadKey();
            ADD_FAILURE() << "DoorReadKey returned";
        });
        EXPECT_TRUE(r.halted) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.ending, EndingOf(c.message));
        EXPECT_EQ(r.Row(22).substr(0, strlen(c.message)), c.message);
        EXPECT_BYTES_EQ(r.caller, "");
        ExpectNear(r.elapsedMs, c.endsMs, "end");
    }
}

TEST(DoorReadKey, LocalSessionWaitsForTheKeyboardOnly) {
    Caller caller;
    caller.baud = 0;
    sim::Result r = sim::Run(DoorSetup(caller), [] {
        DoorStart();
        sim::At(90000, [] { sim::Key('\r'); });
        EXPECT_EQ(DoorReadKey(), '\r');
        sim::Report("at", std::to_string(sim::NowMs()));
    });
    EXPECT_TRUE(r.returned) << r.failure;
    EXPECT_BYTES_EQ(r.caller, "");
    ExpectNear(std::stoull(r.Value("at")), 90000, "key");
}

}  // namespace
