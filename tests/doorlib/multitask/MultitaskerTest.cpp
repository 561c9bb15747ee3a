// Multitasker detection against scripted interrupt answers, the releases of each kind,
// and the key wait giving its idle passes away only when a multitasker was found.
#include <gtest/gtest.h>

#include <string>

#include "doorlib/multitask/Multitasker.h"
#include "doorlib/session/DoorStart.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "platform/Bios.h"
#include "tests/doorlib/supervision/DoorScenario.h"

namespace {

struct Environment {
    uint8_t desqview;  // AL after INT 21h AX=2B01h; FFh: not there
    uint8_t windows;   // AL after INT 2Fh AX=1600h
    uint8_t dosMajor, dosMinor;
};

// Calls are logged as "nn:xxxx" (interrupt, AX on entry) in the order made.
std::string& CallLog() {
    // DetectMultitasker's cases compare this log without clearing it first, so they rely on each
    // run starting with an empty one.
    static std::string log;
    return log;
}

void Answer(const Environment& env) {
    // Static because the lambda captures nothing and is called after Answer has returned, when the
    // reference env can no longer be used.
    static Environment answered;
    answered = env;
    sim::AnswerInterrupts([](uint8_t number, pc::Registers& regs) {
        // Video calls are left alone and kept out of the log, or a screen write would spoil the
        // exact comparisons.
        if (number == 0x10) return false;
        char entry[16];
        snprintf(entry, sizeof entry, "%02X:%04X ", number, regs.ax);
        CallLog() += entry;
        if (number == 0x21 && regs.ax == 0x2B01) {
            regs.SetAL(answered.desqview);
        } else if (number == 0x2F && regs.ax == 0x1600) {
            regs.SetAL(answered.windows);
        } else if (number == 0x21 && regs.AH() == 0x30) {
            // AL holds the major version and AH the minor: DOS 20.10 gives 0A14h.
            regs.ax = static_cast<uint16_t>(answered.dosMinor << 8 | answered.dosMajor);
        }
        // Other calls are claimed as well, with their registers as they came; the release calls
        // are logged this way.
        return true;
    });
}

constexpr Environment kPlainDos{0xFF, 0x00, 6, 22};

struct DetectCase {
    const char* name;
    Environment env;
    // 0 none, 1 DESQview, 2 Windows in enhanced mode, 3 OS/2 2.0, 4 the later 20.xx versions.
    int16_t kind;
    const char* calls;
};

TEST(DetectMultitasker, FirstEnvironmentThatAnswers) {
    // Each OS/2 kind makes its own DOS version call.
    const char* all = "21:2B01 2F:1600 21:3000 21:3000 ";
    // Kind 3 is settled by the first version call, so the second is not made; kind 4 and plain DOS
    // need both.
    const char* os2Early = "21:2B01 2F:1600 21:3000 ";
    // The order of the probes decides when several would answer: DESQview, then Windows, then
    // OS/2. For Windows the answers 00h, 01h, 02h, 80h and FFh all mean not found, and the search
    // goes on; major version 10 is not taken for either OS/2 kind.
    const DetectCase cases[] = {
        {"plain DOS 6.22", kPlainDos, 0, all},
        {"Windows 3.1 enhanced mode", {0xFF, 0x03, 6, 22}, 2, "21:2B01 2F:1600 "},
        {"1600h gives 01h", {0xFF, 0x01, 6, 22}, 0, all},
        {"1600h gives 02h", {0xFF, 0x02, 6, 22}, 0, all},
        {"1600h gives 80h", {0xFF, 0x80, 6, 22}, 0, all},
        {"1600h gives FFh", {0xFF, 0xFF, 6, 22}, 0, all},
        {"OS/2 2.0 (DOS 20.00)", {0xFF, 0x00, 20, 0}, 3, os2Early},
        {"OS/2 2.1 (DOS 20.10)", {0xFF, 0x00, 20, 10}, 4, all},
        {"DOS 20.30", {0xFF, 0x00, 20, 30}, 4, all},
        {"DOS 20.40", {0xFF, 0x00, 20, 40}, 4, all},
        {"not Windows, then OS/2 2.0", {0xFF, 0x80, 20, 0}, 3, os2Early},
        {"OS/2 1.x (DOS 10.00)", {0xFF, 0x00, 10, 0}, 0, all},
        {"OS/2 1.x (DOS 10.10)", {0xFF, 0x00, 10, 10}, 0, all},
        {"Windows before OS/2", {0xFF, 0x03, 20, 10}, 2, "21:2B01 2F:1600 "},
        {"DESQview before everything", {0x02, 0x03, 20, 10}, 1, "21:2B01 "},
    };
    for (const DetectCase& c : cases) {
        sim::Result r = sim::Run({}, [&c] {
            Answer(c.env);
            EXPECT_EQ(DetectMultitasker(), c.kind);
            sim::Report("calls", CallLog());
        });
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(r.returned) << r.failure;
        EXPECT_EQ(r.Value("calls"), c.calls);
    }
}

TEST(DetectMultitasker, ThePlatformAnswersAsPlainDos) {
    sim::Result r = sim::Run({}, [] { EXPECT_EQ(DetectMultitasker(), 0); });
    EXPECT_TRUE(r.returned) << r.failure;
}

struct ReleaseCase {
    Environment env;
    int16_t kind;
    const char* calls;
    uint64_t idleCalls;
};

TEST(ReleaseTimeSlice, EachKindsRelease) {
    const ReleaseCase cases[] = {
        {kPlainDos, 0, "", 0},
        {{0x02, 0x00, 6, 22}, 1, "15:101A 15:1000 15:1025 ", 0},
        {{0xFF, 0x03, 6, 22}, 2, "2F:1680 ", 0},
        {{0xFF, 0x00, 20, 0}, 3, "2F:1680 ", 0},
        {{0xFF, 0x00, 20, 10}, 4, "", 1},
    };
    for (const ReleaseCase& c : cases) {
        sim::Result r = sim::Run({}, [&c] {
            Answer(c.env);
            ASSERT_EQ(DetectMultitasker(), c.kind);
            // Detection has to come first, since ReleaseTimeSlice takes no argument and goes by
            // the kind found. Its calls are cleared so that only the release is compared.
            CallLog().clear();
            uint64_t before = pc::Os2IdleCallCount();
            ReleaseTimeSlice();
            sim::Report("calls", CallLog());
            // Kind 4 makes no logged interrupt call; its release shows only in this counter, taken
            // as a difference.
            sim::Report("idle calls", std::to_string(pc::Os2IdleCallCount() - before));
        });
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        ASSERT_TRUE(r.returned) << r.failure;
        EXPECT_EQ(r.Value("calls"), c.calls);
        EXPECT_EQ(r.Value("idle calls"), std::to_string(c.idleCalls));
    }
}

// The door's wait releases on every idle pass under a multitasker, never under plain DOS.
TEST(ReleaseTimeSlice, KeyWaitReleasesOnlyUnderAMultitasker) {
    for (bool windows : {false, true}) {
        sim::Result r = sim::Run(scenario::DoorSetup(), [windows] {
            Answer(windows ? Environment{0xFF, 0x03, 6, 22} : kPlainDos);
            DoorStart();
            // Whatever DoorStart logged is dropped, so the log then holds the key wait alone.
            CallLog().clear();
            sim::At(5000, [] { sim::Key('x'); });
            EXPECT_EQ(DoorReadKey(), 'x');
            sim::Report("releases", std::to_string(scenario::Count(CallLog(), "2F:1680")));
            // The whole log's length, so under plain DOS a call of another kind than the release
            // fails the test too.
            sim::Report("other", std::to_string(CallLog().size()));
        });
        SCOPED_TRACE(windows ? "Windows" : "plain DOS");
        ASSERT_TRUE(r.returned) << r.failure;
        if (windows) {
            EXPECT_GE(std::stoi(r.Value("releases")), 5);  // at least one a second
        } else {
            EXPECT_EQ(r.Value("other"), "0");
        }
    }
}

}  // namespace
