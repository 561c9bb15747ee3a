// The session clock: seconds across midnight, minutes online and left in 16 bits.
#include <gtest/gtest.h>

#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "platform/sim/Sim.h"

namespace {

TEST(ElapsedSeconds, CountsOneMidnightCrossing) {
    struct Case {
        int32_t earlier, later, elapsed;
    } cases[] = {
        {36000, 36000, 0}, {36000, 36061, 61}, {86370, 40, 70},  // 23:59:30 to 00:00:40
        {0, 86399, 86399}, {1, 0, 86399},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ElapsedSeconds(c.earlier, c.later), c.elapsed) << c.earlier << " -> " << c.later;
    }
}

struct MinutesCase {
    const char* name;
    SessionTime start;
    pc::DosTime now;
    int16_t allowed;
    int16_t online;
    int16_t left;
};

TEST(SessionClock, MinutesOnlineAndLeft) {
    const MinutesCase cases[] = {
        {"one second short of the limit", {10, 0, 0}, {10, 9, 59, 0}, 10, 9, 1},
        {"at the limit", {10, 0, 0}, {10, 10, 0, 0}, 10, 10, 0},
        {"across midnight", {23, 50, 0}, {0, 5, 30, 0}, 60, 15, 45},
        {"overstayed", {10, 0, 0}, {10, 30, 0, 0}, 20, 30, -10},
        {"allowed wraps in 16 bits", {10, 0, 0}, {10, 1, 0, 0}, -32768, 1, 32767},
    };
    for (const MinutesCase& c : cases) {
        sim::Result r = sim::Run({}, [&] {
            SessionInfo.SessionStart = c.start;
            SessionInfo.MinutesAllowed = c.allowed;
            sim::SetTimeOfDay(c.now.hour, c.now.minute, c.now.second);
            EXPECT_EQ(ClockSeconds(), c.now.hour * 3600 + c.now.minute * 60 + c.now.second);
            EXPECT_EQ(MinutesOnline(), c.online);
            EXPECT_EQ(MinutesLeft(), c.left);
        });
        EXPECT_TRUE(r.returned) << c.name << ": " << r.failure;
    }
}

}  // namespace
