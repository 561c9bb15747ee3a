// The character-set probe on its own: what it sends, how it reads the two answers out of
// what the caller sends, the verdict, what it leaves on the caller's screen, and its time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/line/CallerCharset.h"
#include "platform/host/line/CharsetProbe.h"

namespace {

using pc::host::CallerCharset;
using pc::host::CallerCharsetSetting;
using pc::host::CharsetProbe;
using Verdict = CharsetProbe::Verdict;

constexpr char kProbe[] = "\x1b[6n\xE2\x82\xA7\x1b[6n";

std::string Str(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A probe started at time 0, fed the caller's reads at the times given.
struct Probed {
    CharsetProbe probe;
    std::string sent;
    std::string kept;

    Probed() {
        std::vector<uint8_t> send;
        probe.Start(0, send);
        sent = Str(send);
    }
    void Receive(const std::string& bytes, uint64_t atMs) {
        std::vector<uint8_t> keep, send;
        probe.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), atMs, keep,
                      send);
        kept += Str(keep);
        sent += Str(send);
    }
    void Tick(uint64_t atMs) {
        std::vector<uint8_t> keep, send;
        probe.Tick(atMs, keep, send);
        kept += Str(keep);
        sent += Str(send);
    }
    // What the probe sent after its question.
    std::string Afterwards() const { return sent.substr(sizeof kProbe - 1); }
};

TEST(CharsetProbe, AsksThePositionAroundOneCharacterInOneWrite) {
    Probed p;
    EXPECT_EQ(p.sent, kProbe);
    EXPECT_EQ(p.probe.Result(), Verdict::kPending);
    EXPECT_EQ(p.probe.MillisToTick(0), static_cast<int64_t>(CharsetProbe::kAnswerMillis));
}

TEST(CharsetProbe, OneColumnMovedIsUtf8AndTheCharacterIsBlankedWhereItStood) {
    struct Case {
        const char* what;
        std::string answers;
        Verdict verdict;
        std::string afterwards;
    };
    const Case cases[] = {
        {"UTF-8", "\x1b[5;12R\x1b[5;13R", Verdict::kUtf8, "\x1b[5;12H \x1b[5;12H"},
        {"code page 437: three glyphs", "\x1b[1;1R\x1b[1;4R", Verdict::kCp437,
         "\x1b[1;1H   \x1b[1;1H"},
        {"an 8-bit terminal that ate one byte", "\x1b[2;1R\x1b[2;3R", Verdict::kCp437,
         "\x1b[2;1H  \x1b[2;1H"},
        {"wrapped to the next row", "\x1b[3;79R\x1b[4;2R", Verdict::kCp437,
         "\x1b[3;79H   \x1b[3;79H"},
        {"did not move (the last column)", "\x1b[3;80R\x1b[3;80R", Verdict::kCp437,
         "\x1b[3;80H   \x1b[3;80H"},
    };
    for (const Case& c : cases) {
        Probed p;
        p.Receive(c.answers, 20);
        EXPECT_EQ(p.probe.Result(), c.verdict) << c.what;
        EXPECT_EQ(p.Afterwards(), c.afterwards) << c.what;
        EXPECT_EQ(p.kept, "") << c.what;
        EXPECT_FALSE(p.probe.Listening()) << c.what;
        EXPECT_EQ(p.probe.MillisToTick(20), -1) << c.what;
    }
}

TEST(CharsetProbe, AnswersAByteARead) {
    Probed p;
    std::string answers = "\x1b[10;1R\x1b[10;2R";
    for (size_t i = 0; i < answers.size(); ++i) p.Receive(answers.substr(i, 1), 10 + i * 30);
    EXPECT_EQ(p.probe.Result(), Verdict::kUtf8);
    EXPECT_EQ(p.kept, "");
}

TEST(CharsetProbe, WhatTheCallerTypesMeanwhileIsKeptInOrder) {
    Probed p;
    p.Receive("ab\x1b[A\x1b[1;1Rc\x1b[12", 10);
    p.Receive("x\x1b", 20);
    p.Receive("[1;2Rd", 30);
    EXPECT_EQ(p.probe.Result(), Verdict::kUtf8);
    EXPECT_EQ(p.kept, "ab\x1b[Ac\x1b[12xd");
}

TEST(CharsetProbe, NoAnswerIsCodePage437AndTheShownQueryIsTakenBack) {
    Probed p;
    p.Receive("k", 300);
    p.Tick(CharsetProbe::kAnswerMillis - 1);
    EXPECT_EQ(p.probe.Result(), Verdict::kPending);
    p.Tick(CharsetProbe::kAnswerMillis);
    EXPECT_EQ(p.probe.Result(), Verdict::kCp437);
    std::string takenBack;
    for (int i = 0; i < 11; ++i) takenBack += "\b \b";
    EXPECT_EQ(p.Afterwards(), takenBack);
    EXPECT_EQ(p.kept, "k");
}

TEST(CharsetProbe, OneAnswerOnlyBlanksFromWhereThatOneSaid) {
    Probed p;
    p.Receive("\x1b[7;3R", 10);
    p.Tick(CharsetProbe::kAnswerMillis);
    EXPECT_EQ(p.probe.Result(), Verdict::kCp437);
    EXPECT_EQ(p.Afterwards(), "\x1b[7;3H   \x1b[7;3H");
}

TEST(CharsetProbe, LateAnswersOnASlowLinkAreStillTakenOut) {
    Probed p;
    p.Tick(CharsetProbe::kAnswerMillis);
    ASSERT_EQ(p.probe.Result(), Verdict::kCp437);
    EXPECT_TRUE(p.probe.Listening());
    p.Receive("\x1b[1;1R\x1b[1;2R", 2500);
    EXPECT_EQ(p.kept, "");
    EXPECT_EQ(p.probe.Result(), Verdict::kCp437) << "the verdict stands";
    EXPECT_FALSE(p.probe.Listening());
    // A third answer is the door's own question's (its ANSI detection): it passes.
    p.Receive("\x1b[1;1R", 2600);
    EXPECT_EQ(p.kept, "\x1b[1;1R");
}

TEST(CharsetProbe, AfterTheLateWindowEverythingPasses) {
    Probed p;
    uint64_t end = CharsetProbe::kAnswerMillis + CharsetProbe::kLateMillis;
    p.Tick(CharsetProbe::kAnswerMillis);
    EXPECT_EQ(p.probe.MillisToTick(CharsetProbe::kAnswerMillis),
              static_cast<int64_t>(CharsetProbe::kLateMillis));
    p.Tick(end);
    EXPECT_FALSE(p.probe.Listening());
    p.Receive("\x1b[1;1R", end + 1);
    EXPECT_EQ(p.kept, "\x1b[1;1R");
    EXPECT_EQ(p.probe.MillisToTick(end + 1), -1);
}

TEST(CharsetProbe, ALoneEscapeWaitsOnlyABriefWhileForARest) {
    Probed p;
    p.Tick(CharsetProbe::kAnswerMillis);
    uint64_t at = CharsetProbe::kAnswerMillis + 100;
    p.Receive("\x1b", at);
    EXPECT_EQ(p.kept, "");
    EXPECT_EQ(p.probe.MillisToTick(at), static_cast<int64_t>(CharsetProbe::kHoldMillis));
    p.Tick(at + CharsetProbe::kHoldMillis);
    EXPECT_EQ(p.kept, "\x1b");
}

TEST(CharsetProbe, SomethingLikeAnAnswerThatIsNotOneIsTheCallers) {
    const std::string notAnswers[] = {
        "\x1b[;5R", "\x1b[5R", "\x1b[5;R", "\x1b[123456;1R", "\x1b[1;2;3R", "\x1bOR", "\x1b[1;2H",
    };
    for (const std::string& bytes : notAnswers) {
        Probed p;
        p.Receive(bytes, 10);
        EXPECT_EQ(p.kept, bytes);
        EXPECT_EQ(p.probe.Result(), Verdict::kPending);
    }
}

// --- the line's character set around the probe ------------------------------------------

struct LineSide {
    CallerCharset charset;
    std::string delivered;
    std::string sent;

    explicit LineSide(CallerCharsetSetting setting) { charset.Use(setting); }
    void Receive(const std::string& bytes, uint64_t atMs) {
        std::vector<uint8_t> deliver, send;
        charset.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), atMs, deliver,
                        send);
        delivered += Str(deliver);
        sent += Str(send);
    }
    void Tick(uint64_t atMs) {
        std::vector<uint8_t> deliver, send;
        charset.Tick(atMs, deliver, send);
        delivered += Str(deliver);
        sent += Str(send);
    }
    std::string Send(const std::string& cp437) {
        std::vector<uint8_t> out;
        charset.Send(reinterpret_cast<const uint8_t*>(cp437.data()), cp437.size(), out);
        return Str(out);
    }
};

TEST(CallerCharset, TheSettingsAndWhatTheyName) {
    struct Case {
        const char* text;
        bool understood;
        CallerCharsetSetting setting;
    };
    const Case cases[] = {
        {"", true, CallerCharsetSetting::kCp437},
        {"cp437", true, CallerCharsetSetting::kCp437},
        {"CP437", true, CallerCharsetSetting::kCp437},
        {"utf-8", true, CallerCharsetSetting::kUtf8},
        {"UTF8", true, CallerCharsetSetting::kUtf8},
        {"Auto", true, CallerCharsetSetting::kAuto},
        {"latin1", false, CallerCharsetSetting::kCp437},
        {"utf-8 ", false, CallerCharsetSetting::kCp437},
    };
    for (const Case& c : cases) {
        CallerCharsetSetting setting = CallerCharsetSetting::kCp437;
        EXPECT_EQ(pc::host::ParseCallerCharset(c.text, &setting), c.understood) << c.text;
        if (c.understood) {
            EXPECT_EQ(setting, c.setting) << c.text;
        }
    }
    EXPECT_STREQ(LineSide(CallerCharsetSetting::kCp437).charset.Name(), "");
    EXPECT_STREQ(LineSide(CallerCharsetSetting::kUtf8).charset.Name(), "UTF-8");
    EXPECT_STREQ(LineSide(CallerCharsetSetting::kAuto).charset.Name(), "");
}

TEST(CallerCharset, Cp437PassesEveryByteBothWays) {
    LineSide line(CallerCharsetSetting::kCp437);
    EXPECT_FALSE(line.charset.Translates());
    EXPECT_TRUE(line.charset.Known());
    EXPECT_FALSE(line.charset.HoldsOutput());
    EXPECT_EQ(line.Send("\xCD\x1b[0m"), "\xCD\x1b[0m");
    line.Receive("\xE2\x95\x90", 0);
    EXPECT_EQ(line.delivered, "\xE2\x95\x90");
}

TEST(CallerCharset, AutoHoldsTheDoorAndTheCallerUntilTheVerdict) {
    LineSide line(CallerCharsetSetting::kAuto);
    EXPECT_FALSE(line.charset.Known());
    EXPECT_TRUE(line.charset.HoldsOutput());
    EXPECT_FALSE(line.charset.ProbeDue()) << "not before it is wanted";
    // Before the probe, ASCII means the same either way and passes at once; from the first
    // byte the verdict decides on, everything waits.
    line.Receive("ok\xC3", 0);
    line.Receive("\xA9!", 1);
    EXPECT_EQ(line.delivered, "ok");
    line.charset.Want();
    ASSERT_TRUE(line.charset.ProbeDue());
    std::vector<uint8_t> probe;
    line.charset.StartProbe(5, probe);
    EXPECT_EQ(Str(probe), kProbe);
    line.Receive("\x1b[1;1R\x1b[1;2", 20);
    EXPECT_FALSE(line.charset.Known());
    line.Receive("R\xE2\x94\x80", 21);
    EXPECT_TRUE(line.charset.Known());
    EXPECT_FALSE(line.charset.HoldsOutput());
    EXPECT_STREQ(line.charset.Name(), "UTF-8");
    EXPECT_EQ(line.delivered, "ok\x82!\xC4");
    EXPECT_EQ(line.sent, "\x1b[1;1H \x1b[1;1H");
    EXPECT_EQ(line.Send("\xC4"), "\u2500");
}

TEST(CallerCharset, AutoWithoutAnAnswerSendsTodaysBytes) {
    LineSide line(CallerCharsetSetting::kAuto);
    line.charset.Want();
    std::vector<uint8_t> probe;
    line.charset.StartProbe(0, probe);
    line.Receive("\x82", 10);
    line.Tick(CharsetProbe::kAnswerMillis);
    EXPECT_STREQ(line.charset.Name(), "CP437");
    EXPECT_EQ(line.delivered, "\x82");
    EXPECT_EQ(line.Send("\xC4\x1b[0m"), "\xC4\x1b[0m");
}

}  // namespace
