// Asking the caller's terminal for ANSI: the query, the waits on the tick count, what
// decides, what is drained and what stays for the door.
#include <gtest/gtest.h>

#include <string>

#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/DoorStart.h"
#include "doorlib/terminal/DetectAnsi.h"
#include "platform/TextScreen.h"
#include "tests/doorlib/supervision/DoorScenario.h"
#include "tests/support/ByteStreams.h"

namespace {

const std::string kQuery("\x1B[6n\b \b\b \b\b \b\b \b", 16);

struct DetectCase {
    const char* name;
    int32_t baud;
    std::string waiting;  // in the ring before the call
    std::string answer;   // sent once the door waits for the answer
    bool ansi;
    uint64_t minMs, maxMs;
    std::string left;  // still in the ring afterwards
};

TEST(DetectAnsi, AnswersAndTimeOuts) {
    const DetectCase cases[] = {
        // 54 tick changes at 2400 and above, 108 below; the first may come at once.
        {"no answer at 2400", 2400, "", "", false, 2900, 2970, ""},
        {"no answer at 1200", 1200, "", "", false, 5850, 5935, ""},
        {"no answer at 19200", 19200, "", "", false, 2900, 2970, ""},
        // Drained until a second goes by without a byte.
        {"cursor position report", 2400, "", "\x1B[1;1R", true, 900, 1200, ""},
        {"the caller typed instead", 2400, "", "ABC", false, 0, 200, "BC"},
        {"old bytes are not the answer", 2400, "xyz", "", false, 2900, 2970, ""},
        {"old bytes before a real answer", 2400, "xyz", "\x1B[5;10R", true, 900, 1200, ""},
    };
    for (const DetectCase& c : cases) {
        scenario::Caller caller;
        caller.baud = c.baud;
        caller.ansi = false;
        sim::Result r = sim::Run(scenario::DoorSetup(caller), [&] {
            DoorStart();
            sim::CallerSends(c.waiting);
            sim::ClearCallerReceived();
            if (!c.answer.empty()) sim::OnIdle([&] { sim::CallerSends(c.answer); });
            uint64_t started = sim::NowMs();
            EXPECT_EQ(DetectAnsi(), c.ansi);
            sim::Report("ms", std::to_string(sim::NowMs() - started));
            std::string left;
            while (ComCharReady()) left += static_cast<char>(ComReadByte());
            sim::Report("left", left);
        });
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(r.returned) << r.failure;
        EXPECT_BYTES_EQ(r.caller, kQuery);
        uint64_t ms = std::stoull(r.Value("ms"));
        EXPECT_GE(ms, c.minMs);
        EXPECT_LE(ms, c.maxMs);
        EXPECT_EQ(r.Value("left"), c.left);
    }
}

// A caller who answers and then never stops sending does not keep the door waiting.
TEST(DetectAnsi, DrainEndsAfterTenSecondsOfEndlessBytes) {
    scenario::Caller caller;
    caller.ansi = false;
    sim::Result r = sim::Run(scenario::DoorSetup(caller), [] {
        DoorStart();
        sim::OnIdle([] { sim::CallerSends("\x1B[1;1R"); });
        for (uint64_t at = sim::NowMs() + 500; at < 60000; at += 500) {
            sim::At(at, [] { sim::CallerSends("x"); });
        }
        uint64_t started = sim::NowMs();
        EXPECT_TRUE(DetectAnsi());
        sim::Report("ms", std::to_string(sim::NowMs() - started));
    });
    ASSERT_TRUE(r.returned) << r.failure;
    uint64_t ms = std::stoull(r.Value("ms"));
    EXPECT_GE(ms, 9800u);
    EXPECT_LE(ms, 10700u);
}

TEST(DetectAnsi, LocalSessionCountsAsAnsiAndWritesNothing) {
    scenario::Caller caller;
    caller.baud = 0;
    sim::Result r = sim::Run(scenario::DoorSetup(caller), [] {
        DoorStart();
        pc::ConsoleWrite("abcdef");
        sim::Report("row", sim::ScreenRow(1));
        EXPECT_TRUE(DetectAnsi());
    });
    ASSERT_TRUE(r.returned) << r.failure;
    EXPECT_BYTES_EQ(r.caller, "");
    EXPECT_EQ(r.Row(1), r.Value("row"));
    EXPECT_EQ(r.cursorColumn, 7);
    EXPECT_EQ(r.elapsedMs, 0u);
}

TEST(DetectAnsi, CarrierLostWhileWaitingEndsWithoutAMessage) {
    sim::Result r = sim::Run(scenario::DoorSetup(), [] {
        DoorStart();
        sim::ClearCallerReceived();
        sim::At(1000, [] { sim::SetCarrier(false); });
        DetectAnsi();
        ADD_FAILURE() << "DetectAnsi returned";
    });
    EXPECT_TRUE(r.halted) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.ending, "carrier lost");
    EXPECT_BYTES_EQ(r.caller, kQuery + scenario::Colour(0x07));  // the query, then the exit handler
    EXPECT_GE(r.elapsedMs, 1000u);
    EXPECT_LT(r.elapsedMs, 1100u);
    EXPECT_EQ(r.Row(1), std::string(80, ' '));
}

}  // namespace
