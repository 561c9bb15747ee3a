// Line chat for a caller whose terminal does not answer the ANSI query: one stream for
// both sides, the wrap at column 80, the status bar once a minute, carrier loss.
#include <gtest/gtest.h>

#include <string>

#include "tests/doorlib/chat/ChatScenario.h"
#include "tests/support/ByteStreams.h"

namespace {

using chat::CallerTypes;
using chat::ChatRun;
using chat::Letters;
using chat::Padded;
using chat::ReportScreen;
using chat::Sysop;
using chat::SysopCommand;

const std::string kEsc = "\x1B";
const std::string kQuery("\x1B[6n\b \b\b \b\b \b\b \b", 16);

// The chat starts with the cursor at 20,5, so typing starts at column 1 of row 8.
ChatRun LineRun() {
    ChatRun run;
    run.caller.ansi = false;
    run.prepare = [] { pc::ConsoleGotoXY(20, 5); };
    return run;
}

std::string LineSetup() {
    return kQuery + "\r\n" + "Chat mode entered.........." + "\r\n" + "\r\n";
}

std::string LineEnd(const uint8_t* screen) {
    return "\r\nChat mode ended..........\r\n" + scenario::RepaintBytes(screen, false, 7, 0, 1, 1);
}

std::string BlankEnd() {
    uint8_t screen[4000];
    for (int i = 0; i < 2000; ++i) {
        screen[i * 2] = ' ';
        screen[i * 2 + 1] = 0x07;
    }
    return LineEnd(screen);
}

TEST(LineChat, BothSidesInOneStream) {
    ChatRun run = LineRun();
    run.steps = {CallerTypes("hi\r"),          Sysop("yo\b!"),
                 SysopCommand(pc::scan::kF10), Sysop("\r"),
                 ReportScreen({8, 9, 10, 11}), Sysop(kEsc)};
    sim::Result r = chat::Run(run);
    ASSERT_TRUE(r.returned) << r.failure;
    // ENTER leaves an empty line; the backspace goes out as it is; F10 does nothing.
    EXPECT_BYTES_EQ(r.caller, LineSetup() + "hi\r\n\r\n" + "yo\b!" + "\r\n\r\n" + BlankEnd());
    EXPECT_EQ(r.Value("row.8"), Padded("hi"));
    EXPECT_EQ(r.Value("row.9"), Padded(""));
    EXPECT_EQ(r.Value("row.10"), Padded("y!"));
    EXPECT_EQ(r.Value("cursor"), "1,12");
    EXPECT_EQ(r.Value("InChat"), "0");
    EXPECT_EQ(r.Value("AnsiEnabled"), "0");
}

struct WrapCase {
    const char* name;
    bool caller;
    std::string typed;
    std::string sent;
    std::string rows[3];  // rows 8 to 10, where typing starts at column 1 of row 8
};

TEST(LineChat, WrapAtColumn80) {
    const std::string words = "hello world ";
    std::string erase67;
    for (int i = 0; i < 67; ++i) erase67 += "\b \b";
    const WrapCase cases[] = {
        {"partial word moves to a new line",
         false,
         words + Letters(67) + "Z",
         words + Letters(67) + erase67 + " \r\n" + Letters(67) + "Z",
         {Padded("hello world"), Padded(Letters(67) + "Z"), Padded("")}},
        {"the caller's partial word moves too",
         true,
         words + Letters(67) + "Z",
         words + Letters(67) + erase67 + " \r\n" + Letters(67) + "Z",
         {Padded("hello world"), Padded(Letters(67) + "Z"), Padded("")}},
        // The blank reaches column 80 and wraps, and the line end adds an empty row.
        {"last blank in column 79",
         false,
         Letters(78) + " Z",
         Letters(78) + " " + " \r\n" + "Z",
         {Padded(Letters(78)), Padded(""), Padded("Z")}},
        {"no blank: the console wraps",
         false,
         Letters(79) + "Z",
         Letters(79) + "Z",
         {Letters(79) + "Z", Padded(""), Padded("")}},
    };
    for (const WrapCase& c : cases) {
        ChatRun run = LineRun();
        run.steps = {c.caller ? CallerTypes(c.typed) : Sysop(c.typed), ReportScreen({8, 9, 10}),
                     Sysop(kEsc)};
        sim::Result r = chat::Run(run);
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(r.returned) << r.failure;
        EXPECT_BYTES_EQ(r.caller, LineSetup() + c.sent + BlankEnd());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.Value("row." + std::to_string(8 + k)), c.rows[k]) << k;
    }
}

TEST(LineChat, GivesTheScreenBack) {
    ChatRun run = LineRun();
    run.prepare = chat::PatternScreen;
    run.steps = {Sysop("x"), Sysop(kEsc)};
    sim::Result r = chat::Run(run);
    ASSERT_TRUE(r.returned) << r.failure;
    uint8_t screen[4000] = {};
    scenario::FillPattern(screen, false);
    // Without ANSI no colours or cursor moves go out, locally either: the cursor stays on
    // the blank in column 79 of row 23.
    EXPECT_BYTES_EQ(r.caller, LineSetup() + "x" + "\r\nChat mode ended..........\r\n" +
                                  scenario::RepaintBytes(screen, false, 12, 1, 20, 5));
    for (int y = 1; y <= 23; ++y) {
        for (int x = 1; x <= (y == 23 ? 78 : 80); ++x) {
            ASSERT_EQ(r.Char(x, y), screen[(y - 1) * 160 + (x - 1) * 2]) << x << "," << y;
        }
    }
    EXPECT_EQ(r.cursorColumn, 79);
    EXPECT_EQ(r.cursorRow, 23);
    EXPECT_EQ(r.Value("InChat"), "0");
}

TEST(LineChat, StatusBarEveryMinuteAcrossMidnight) {
    // The session starts at 23:59:30, so the first refresh comes after midnight.
    sim::Setup setup = scenario::DoorSetup(LineRun().caller);
    setup.start = {23, 59, 30, 0};
    sim::Result r = sim::Run(setup, [] {
        DoorStart();
        scenario::RecordStatusBarDraws();
        sim::At(130000, [] { sim::Keys("\x1B"); });
        sim::ExtendedKey(pc::scan::kF10);
        SysopKey();
    });
    ASSERT_TRUE(r.returned) << r.failure;
    std::vector<uint64_t> draws = scenario::DrawTimes(r);
    ASSERT_EQ(draws.size(), 3u);  // two refreshes, then the repaint's
    EXPECT_GE(draws[0], 61000u);
    EXPECT_LT(draws[0], 62000u);
    EXPECT_GE(draws[1], 122000u);
    EXPECT_LT(draws[1], 123000u);
    EXPECT_GE(draws[2], 131000u);
}

TEST(LineChat, CarrierLossEndsTheDoorAtOnce) {
    ChatRun run = LineRun();
    run.prepare = [] { sim::At(12500, [] { sim::SetCarrier(false); }); };
    run.steps = {Sysop("hi")};
    sim::Result r = chat::Run(run);
    EXPECT_TRUE(r.halted) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.ending, "carrier lost");
    EXPECT_BYTES_EQ(r.caller, LineSetup() + "hi");  // no message, no repaint
    EXPECT_GE(r.elapsedMs, 12500u);
    EXPECT_LT(r.elapsedMs, 12600u);
}

}  // namespace
