// Output to both sides: the bytes a caller receives for each operation, with and without
// ANSI, and what the same operations do on the sysop's screen.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/TextScreen.h"
#include "platform/sim/Sim.h"
#include "tests/support/ByteStreams.h"

namespace {

const std::string C7 = "\x1B[0;37;40m";
const std::string C14 = "\x1B[0;1;33;40m";

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

enum class Session { Local, Remote };

// Runs body in a session window with the caller on COM1; Local keeps the port open but
// BaudRate 0, so anything the caller gets would be a fault of the output layer.
sim::Result RunSession(Session session, bool ansi, const std::function<void()>& body) {
    sim::Setup setup;
    return sim::Run(setup, [&] {
        pc::ConsoleSetWindow(1, 1, 80, 23);
        pc::CurrentAttr = 7;
        SessionInfo.ComPort = 1;
        ComOpen(1);
        ComConfigure(2400, 8, 0, 1);
        SessionInfo.BaudRate = session == Session::Remote ? 2400 : 0;
        SessionInfo.AnsiEnabled = ansi;
        body();
    });
}

TEST(AnsiColorString, BuildsResetBlinkIntensityForegroundBackground) {
    struct {
        int attribute;
        const char* want;
    } cases[] = {
        {0x07, "\x1B[0;37;40m"},     {0x0E, "\x1B[0;1;33;40m"}, {0x1E, "\x1B[0;1;33;44m"},
        {0x8C, "\x1B[0;5;1;31;40m"}, {0x00, "\x1B[0;30;40m"},   {0xFF, "\x1B[0;5;1;37;47m"},
        {0x70, "\x1B[0;30;47m"},     {0x63, "\x1B[0;36;43m"},   {0x107, "\x1B[0;37;40m"},
        {-1, "\x1B[0;5;1;37;47m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiColorString(static_cast<int16_t>(c.attribute)).Str(), c.want) << c.attribute;
    }
    for (int a = 0; a < 256; ++a) {
        int length = AnsiColorString(static_cast<int16_t>(a)).Length();
        EXPECT_TRUE(length >= 10 && length <= 14) << a;
    }
}

struct CallerCase {
    const char* name;
    Session session;
    bool ansi;
    std::function<void()> action;
    std::string want;
};

const std::vector<CallerCase> kCallerCases = {
    {"line end in grey, then the line colour", Session::Remote, true,
     [] {
         DoorSetColor(14, 0);
         DoorWriteLn("Hi");
     },
     C14 + "Hi" + C7 + "\r\n" + C14},
    {"plain line end without ANSI", Session::Remote, false, [] { DoorWriteLn("Hi"); }, "Hi\r\n"},
    {"escapes pass unfiltered without ANSI", Session::Remote, false, [] { DoorWrite("\x1B[31mX"); },
     "\x1B[31mX"},
    {"no colour without ANSI", Session::Remote, false, [] { DoorSetColor(14, 1); }, ""},
    {"background 9 sets blink", Session::Remote, true, [] { DoorSetColor(7, 9); },
     "\x1B[0;5;37;44m"},
    {"foreground 17 spills into the background", Session::Remote, true, [] { DoorSetColor(17, 0); },
     "\x1B[0;34;44m"},
    {"cursor row first", Session::Remote, true, [] { DoorGotoXY(10, 5); }, "\x1B[5;10H"},
    {"negative coordinate keeps its sign", Session::Remote, true, [] { DoorGotoXY(3, -2); },
     "\x1B[-2;3H"},
    {"no cursor without ANSI", Session::Remote, false, [] { DoorGotoXY(10, 5); }, ""},
    {"clear screen with ANSI, then home", Session::Remote, true, [] { DoorClearScreen(); },
     "\x1B[2J\x1B[H"},
    {"form feed without ANSI", Session::Remote, false, [] { DoorClearScreen(); }, "\f"},
    {"beep for the caller", Session::Remote, true, [] { DoorBeep(); }, "\a"},
    {"local session sends nothing", Session::Local, true,
     [] {
         DoorSetColor(14, 0);
         DoorWriteLn("Hi");
         DoorGotoXY(1, 1);
         DoorClearScreen();
         DoorBeep();
     },
     ""},
};

void PrintTo(const CallerCase& c, std::ostream* os) {
    *os << c.name;
}

class CallerBytes : public testing::TestWithParam<CallerCase> {};

TEST_P(CallerBytes, AreSentInOrder) {
    const CallerCase& c = GetParam();
    sim::Result r = RunSession(c.session, c.ansi, c.action);
    ASSERT_FALSE(r.crashed) << r.failure;
    EXPECT_BYTES_EQ(r.caller, c.want);
}

std::string CallerCaseName(const testing::TestParamInfo<CallerCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Output, CallerBytes, testing::ValuesIn(kCallerCases), CallerCaseName);

TEST(DoorOutputLocal, ColourChangesOnlyWithAnsi) {
    sim::Result on = RunSession(Session::Local, true, [] { DoorSetColor(14, 1); });
    sim::Result off = RunSession(Session::Local, false, [] { DoorSetColor(14, 1); });
    EXPECT_EQ(on.attr, 0x1E);
    EXPECT_EQ(off.attr, 0x07);
}

TEST(DoorOutputLocal, LineEndIsGreyAndTheTextColourComesBack) {
    // The text ends inside a colour change; its line end scrolls the window.
    sim::Result r = RunSession(Session::Remote, true, [] {
        pc::ConsoleGotoXY(1, 23);
        DoorWriteLn("X" + AnsiColorString(0x1E));
    });
    ASSERT_FALSE(r.crashed) << r.failure;
    EXPECT_EQ(r.attr, 0x1E);
    EXPECT_EQ(TrimRight(r.Row(22)), "X");
    EXPECT_EQ(r.Attr(1, 23), 0x07);
    EXPECT_EQ(r.Attr(80, 23), 0x07);
    EXPECT_BYTES_EQ(r.caller,
                    "X" + AnsiColorString(0x1E).Str() + C7 + "\r\n" + AnsiColorString(0x1E).Str());
}

TEST(DoorOutputLocal, LineEndWithoutAnsiLeavesTheColour) {
    sim::Result r = RunSession(Session::Local, false, [] {
        pc::CurrentAttr = 0x1E;
        pc::ConsoleGotoXY(1, 23);
        DoorWriteLn("X");
    });
    EXPECT_EQ(r.attr, 0x1E);
    EXPECT_EQ(r.Attr(1, 23), 0x1E);
}

TEST(DoorOutputLocal, GotoAndClearActOnTheSysopScreen) {
    sim::Result moved = RunSession(Session::Remote, true, [] { DoorGotoXY(10, 5); });
    EXPECT_EQ(moved.cursorColumn, 10);
    EXPECT_EQ(moved.cursorRow, 5);

    sim::Result stays = RunSession(Session::Remote, false, [] {
        pc::ConsoleGotoXY(4, 4);
        DoorGotoXY(10, 5);
    });
    EXPECT_EQ(stays.cursorColumn, 4);
    EXPECT_EQ(stays.cursorRow, 4);

    for (bool ansi : {true, false}) {
        sim::Result cleared = RunSession(Session::Remote, ansi, [] {
            DoorWrite("ABC");
            DoorClearScreen();
        });
        EXPECT_EQ(TrimRight(cleared.Row(1)), "") << ansi;
        EXPECT_EQ(cleared.cursorColumn, 1) << ansi;
        EXPECT_EQ(cleared.cursorRow, 1) << ansi;
    }
}

TEST(DoorOutputLocal, BellRingsOnOneSideOnly) {
    sim::Result remote = RunSession(Session::Remote, true, [] { DoorBeep(); });
    sim::Result local = RunSession(Session::Local, true, [] { DoorBeep(); });
    EXPECT_EQ(remote.console.find('\a'), std::string::npos);
    EXPECT_EQ(remote.caller, "\a");
    EXPECT_NE(local.console.find('\a'), std::string::npos);
    EXPECT_EQ(local.caller, "");
}

TEST(DoorOutputLocal, SequenceSplitOverTwoWritesClears) {
    sim::Result r = RunSession(Session::Remote, true, [] {
        DoorWrite("ABC\x1B[");
        DoorWrite("2J");
    });
    EXPECT_EQ(TrimRight(r.Row(1)), "");
    EXPECT_BYTES_EQ(r.caller, "ABC\x1B[2J");
}

TEST(DoorOutputLocal, ForegroundAndBackgroundOfTheAttribute) {
    sim::Result r = RunSession(Session::Local, true, [] {
        pc::CurrentAttr = 0x9E;
        sim::Report("fg", std::to_string(DoorForeground()));
        sim::Report("bg", std::to_string(DoorBackground()));
    });
    EXPECT_EQ(r.Value("fg"), "14");
    EXPECT_EQ(r.Value("bg"), "9");
}

TEST(DoorOutputLocal, RemoteRateWithoutAnOpenPortStillShowsLocally) {
    sim::Setup setup;
    sim::Result r = sim::Run(setup, [] {
        pc::ConsoleSetWindow(1, 1, 80, 23);
        SessionInfo.BaudRate = 2400;  // a drop file gave a rate with port 0
        DoorSetColor(14, 0);
        DoorWriteLn("Hi");
    });
    ASSERT_FALSE(r.crashed) << r.failure;
    EXPECT_EQ(TrimRight(r.Row(1)), "Hi");
    EXPECT_EQ(r.Attr(1, 1), 0x0E);
    EXPECT_BYTES_EQ(r.caller, "");
}

}  // namespace
