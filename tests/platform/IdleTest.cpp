// Idle detection: a few quiet polls in a row sleep until the next change of the clock the
// program watches, or an event; output keeps the program awake.
#include <gtest/gtest.h>

#include <string>

#include "platform/Bios.h"
#include "platform/Dos.h"
#include "platform/Idle.h"
#include "platform/Keyboard.h"
#include "platform/PortBus.h"
#include "platform/TextScreen.h"
#include "platform/sim/Sim.h"

namespace {

// Polls the simulated clocks, keyboard and ports inside sim::Run and watches pc::IdleSleepCount
// and the simulated time to see when the program sleeps and what wakes it. Quiet polls add up to a
// sleep, while output or a key taken between them keeps it from coming. Figures leave the run as
// strings through sim::Report and are compared afterwards.
TEST(Idle, SleepEndsAtTheNextChangeOfTheClockPolled) {
    struct Case {
        const char* name;
        void (*poll)();
        uint64_t firstSleepEndsMs;
    };
    const Case cases[] = {
        {"ticks: the next tick", [] { pc::BiosTicks(); }, 329},
        {"time of day: the next whole second", [] { pc::DosGetTime(); }, 1000},
        {"keyboard only: a second", [] { pc::KeyPressed(); }, 1300},
        {"line status only: a second", [] { pc::PortIn(0x3FD); }, 1300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Result r = sim::Run(sim::Setup{}, [&c] {
            // Starting at 300 ms keeps the possible wake times apart: the sixth tick of about 54.9
            // ms falls at 329, the next whole second at 1000, and a full second of sleep ends at
            // 1300.
            pc::DosDelay(300);
            while (pc::IdleSleepCount() == 0) c.poll();
            sim::Report("ms", std::to_string(sim::NowMs()));
        });
        EXPECT_EQ(r.Value("ms"), std::to_string(c.firstSleepEndsMs));
    }
}

TEST(Idle, EightQuietPollsBeforeASleep) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        for (int i = 0; i < 7; ++i) pc::KeyPressed();
        sim::Report("after 7", std::to_string(pc::IdleSleepCount()));
        pc::KeyPressed();
        sim::Report("after 8", std::to_string(pc::IdleSleepCount()));
    });
    EXPECT_EQ(r.Value("after 7"), "0");
    EXPECT_EQ(r.Value("after 8"), "1");
}

TEST(Idle, OutputKeepsTheProgramAwake) {
    struct Case {
        const char* name;
        void (*activity)();
    };
    const Case cases[] = {
        {"console write", [] { pc::ConsoleWriteChar('.'); }},
        {"port write", [] { pc::PortOut(0x3FF, 0); }},
        {"key taken",
         [] {
             // The key is queued first, so that ReadKey has one to take and need not wait.
             sim::Key('k');
             pc::ReadKey();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Result r = sim::Run(sim::Setup{}, [&c] {
            // Seven polls are one short of a sleep. Without the activity between rounds, the 700
            // polls would reach the eighth quiet one in the second round.
            for (int round = 0; round < 100; ++round) {
                for (int i = 0; i < 7; ++i) pc::KeyPressed();
                c.activity();
            }
            sim::Report("sleeps", std::to_string(pc::IdleSleepCount()));
        });
        EXPECT_EQ(r.Value("sleeps"), "0");
        // Simulated time stands still while the program is awake, so zero also shows that nothing
        // slept.
        EXPECT_EQ(r.elapsedMs, 0u);
    }
}

TEST(Idle, EventsEndTheSleepWhenTheyCome) {
    struct Case {
        const char* name;
        void (*event)();
        bool (*seen)();
    };
    const Case cases[] = {
        {"key", [] { sim::Key('x'); }, [] { return pc::KeyPressed(); }},
        {"received byte", [] { sim::CallerSends("x"); },
         [] { return (pc::PortIn(0x3FD) & 0x01) != 0; }},
        {"carrier lost", [] { sim::SetCarrier(false); },
         [] { return (pc::PortIn(0x3FE) & 0x80) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Result r = sim::Run(sim::Setup{}, [&c] {
            // 2345 ms is not a whole second. The time of day polled below would wake the program
            // at 2000 and 3000, so an exact 2345 can only come from the event.
            sim::At(2345, c.event);
            while (!c.seen()) pc::DosGetTime();
            sim::Report("ms", std::to_string(sim::NowMs()));
        });
        EXPECT_EQ(r.Value("ms"), "2345");
    }
}

TEST(Idle, ThreeIdleMinutesTakeOneSleepATick) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        // The difference is cut to sixteen bits, so it stays right when the count wraps: from
        // 65535 to 2 it is 3.
        uint16_t start = pc::BiosTicks();
        // A wait of 3276 ticks (three minutes) polling the tick count.
        while (static_cast<uint16_t>(pc::BiosTicks() - start) < 3276) pc::KeyPressed();
        sim::Report("sleeps", std::to_string(pc::IdleSleepCount()));
    });
    EXPECT_EQ(r.Value("sleeps"), "3276");
    // 3276 ticks of about 54.925 ms make some 179936 ms, which is inside the margin of 100.
    EXPECT_NEAR(static_cast<double>(r.elapsedMs), 180000.0, 100.0);
}

}  // namespace
