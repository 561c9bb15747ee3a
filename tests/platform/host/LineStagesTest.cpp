// A host line's stages, run with stages that mark what they did: the wire's bytes pass
// every stage from the wire inward, the door's every stage from the inside out, what a
// stage owes the other end only the stages outside it, and the stage next to the wire
// that changes its encoding has what still waits for the wire encoded anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/line/LineStage.h"
#include "platform/host/line/LineStages.h"

namespace {

using pc::host::LineStage;
using pc::host::LineStages;
using Bytes = LineStage::Bytes;

Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

std::string S(const uint8_t* bytes, size_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

std::string S(const Bytes& bytes) {
    return S(bytes.data(), bytes.size());
}

// Decodes x into "n(x)" and encodes it into "N(x)" for its name n; owes, holds, ticks and
// raises what the test sets.
class MarkingStage final : public LineStage {
  public:
    explicit MarkingStage(char name) : name_(name) {}

    unsigned Decode(const uint8_t* bytes, size_t count, uint64_t nowMillis, Bytes& toUart,
                    Bytes& toWire) override {
        lastNow = nowMillis;
        ++decodes;
        std::string in = S(bytes, count) + held;
        held.clear();
        if (!in.empty() || !swallows) Append(toUart, std::string(1, name_) + "(" + in + ")");
        Append(toWire, owes);
        owes.clear();
        unsigned events = raises;
        raises = kNoEvent;
        return events;
    }
    void Encode(const uint8_t* bytes, size_t count, Bytes& toWire) override {
        Append(toWire,
               std::string(1, static_cast<char>(name_ - 'a' + 'A')) + "(" + S(bytes, count) + ")");
    }
    bool Holds(Surroundings& line) override {
        (void)line;
        return !held.empty();
    }
    unsigned Tick(Surroundings& line, Bytes& toUart, Bytes& toWire) override {
        lastNow = line.NowMillis();
        Append(toUart, ticksIn);
        Append(toWire, ticksOut);
        ticksIn.clear();
        ticksOut.clear();
        return tickRaises;
    }
    int64_t MillisToWait(uint64_t) override { return millis; }
    bool TakesInput() const override { return takes; }
    bool HoldsOutput() const override { return holdsOutput; }

    std::string owes, held, ticksIn, ticksOut;
    unsigned raises = kNoEvent;
    unsigned tickRaises = kNoEvent;
    bool swallows = true;  // decodes nothing into nothing
    int64_t millis = -1;
    bool takes = true;
    bool holdsOutput = false;
    int decodes = 0;
    uint64_t lastNow = 0;

  private:
    static void Append(Bytes& to, const std::string& s) { to.insert(to.end(), s.begin(), s.end()); }
    char name_;
};

class FixedSurroundings final : public LineStage::Surroundings {
  public:
    uint64_t NowMillis() override { return 77; }
    bool OutputWaiting() override { return false; }
    bool WireHoldsMore() override { return false; }
};

// The wire's stage (o) and one inside it (i), as telnet and the character set sit.
struct TwoStages {
    MarkingStage outer{'o'};
    MarkingStage inner{'i'};
    LineStages stages;
    Bytes wireOut;
    bool ended = false;
    size_t sent = 0;
    TwoStages() {
        stages.Add(&outer);
        stages.Add(&inner);
    }
    LineStages::Wire Wire() { return {&wireOut, sent, ended}; }
    std::string Decode(size_t at, const std::string& bytes, unsigned* events = nullptr) {
        Bytes in = B(bytes);
        LineStages::Passed passed = stages.Decode(at, in.data(), in.size(), 5, Wire());
        if (events != nullptr) *events = passed.events;
        return S(passed.bytes, passed.count);
    }
};

TEST(LineStages, TheWiresBytesGoInwardAndTheDoorsOutwardThroughEveryStageInOrder) {
    TwoStages line;
    EXPECT_EQ(line.Decode(0, "key"), "i(o(key))");
    EXPECT_EQ(line.outer.lastNow, 5u);
    Bytes door = B("text");
    line.stages.Encode(door.data(), door.size(), line.Wire());
    EXPECT_EQ(S(line.wireOut), "O(I(text))");
}

TEST(LineStages, WithoutStagesBytesPassAsTheyAre) {
    LineStages none;
    Bytes wireOut = B("x");
    LineStages::Wire wire{&wireOut, 0, false};
    Bytes in = B("\xFF\x00z");
    LineStages::Passed passed = none.Decode(0, in.data(), in.size(), 0, wire);
    EXPECT_EQ(S(passed.bytes, passed.count), S(in));
    EXPECT_EQ(passed.given, in.size());
    none.Encode(in.data(), in.size(), wire);
    EXPECT_EQ(S(wireOut), "x" + S(in));
    FixedSurroundings around;
    EXPECT_EQ(none.Holding(around), 0u);
}

// Telnet's answers go on the wire as they are; the probe the character set sends passes
// telnet, which escapes it, and never the character set's own encoding.
TEST(LineStages, WhatAStageOwesTheOtherEndPassesOnlyTheStagesOutsideIt) {
    const struct {
        const char* name;
        bool outerOwes;
        bool innerOwes;
        bool ended;
        std::string wire;
    } cases[] = {
        {"the inner stage owes", false, true, false, "O(probe)"},
        {"the wire's stage owes", true, false, false, "answer"},
        {"both owe, the outer first", true, true, false, "answerO(probe)"},
        {"after the output ended", true, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoStages line;
        line.ended = c.ended;
        if (c.outerOwes) line.outer.owes = "answer";
        if (c.innerOwes) line.inner.owes = "probe";
        EXPECT_EQ(line.Decode(0, "k"), "i(o(k))");
        EXPECT_EQ(S(line.wireOut), c.wire);
    }
}

TEST(LineStages, TheWiresStageChangingItsEncodingEncodesAnewWhatTheWireHasNotTaken) {
    const struct {
        const char* name;
        std::string before;
        size_t sent;
        std::string after;
    } cases[] = {
        {"part sent", "hello world", 6, "hello O(world)ANS"},
        {"all sent", "hello", 5, "helloANS"},
        {"none sent", "hi", 0, "O(hi)ANS"},
        {"nothing waiting", "", 0, "ANS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoStages line;
        line.wireOut = B(c.before);
        line.sent = c.sent;
        line.outer.owes = "ANS";
        line.outer.raises = LineStage::kEncodingChanged;
        unsigned events = 0;
        EXPECT_EQ(line.Decode(0, "k", &events), "i(o(k))");
        EXPECT_EQ(S(line.wireOut), c.after);
        EXPECT_EQ(events, LineStage::kEncodingChanged);
    }
}

// A stage that kept decoded bytes gives them to a Decode of no bytes asked of it; they go
// on through the stages inside it, never through those outside.
TEST(LineStages, HeldBytesGoOnInwardFromTheStageThatHeldThem) {
    FixedSurroundings around;
    const struct {
        const char* name;
        bool outerHolds;
        size_t holding;
        std::string uart;
        int outerDecodes;
    } cases[] = {
        {"the wire's stage holds", true, 0, "i(o(h))", 1},
        {"the inner stage holds", false, 1, "i(h)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoStages line;
        (c.outerHolds ? line.outer : line.inner).held = "h";
        ASSERT_EQ(line.stages.Holding(around), c.holding);
        LineStages::Passed passed = line.stages.Decode(c.holding, nullptr, 0, 0, line.Wire());
        EXPECT_EQ(S(passed.bytes, passed.count), c.uart);
        EXPECT_GT(passed.given, 0u);
        EXPECT_EQ(line.outer.decodes, c.outerDecodes);
        EXPECT_EQ(line.stages.Holding(around), line.stages.Count());
    }
}

// A command the wire's stage takes out whole leaves nothing for the character set: it is
// not asked to decode nothing.
TEST(LineStages, AStageThatGotNothingIsNotAsked) {
    TwoStages line;
    EXPECT_EQ(line.Decode(0, ""), "");
    EXPECT_EQ(line.inner.decodes, 0);
    LineStages::Passed passed = line.stages.Decode(0, nullptr, 0, 0, line.Wire());
    EXPECT_EQ(passed.given, 0u);
}

TEST(LineStages, ATickGivesTheUartsBytesInwardAndTheWiresOutward) {
    FixedSurroundings around;
    TwoStages line;
    line.inner.ticksIn = "verdict";
    line.inner.ticksOut = "probe";
    line.inner.tickRaises = LineStage::kSettled;
    LineStages::Passed outer = line.stages.Tick(0, around, line.Wire());
    EXPECT_EQ(outer.count, 0u);
    EXPECT_EQ(line.inner.decodes, 0) << "the outer stage's tick gave nothing";
    LineStages::Passed inner = line.stages.Tick(1, around, line.Wire());
    EXPECT_EQ(S(inner.bytes, inner.count), "verdict");
    EXPECT_EQ(inner.events, LineStage::kSettled);
    EXPECT_EQ(line.inner.lastNow, 77u);
    EXPECT_EQ(S(line.wireOut), "O(probe)");
}

TEST(LineStages, TheStagesWaitForTheSoonestAndHoldInputOrOutputIfAnyDoes) {
    TwoStages line;
    EXPECT_EQ(line.stages.MillisToWait(0), -1);
    line.inner.millis = 40;
    EXPECT_EQ(line.stages.MillisToWait(0), 40);
    line.outer.millis = 15;
    EXPECT_EQ(line.stages.MillisToWait(0), 15);
    EXPECT_TRUE(line.stages.TakeInput());
    EXPECT_FALSE(line.stages.HoldOutput());
    line.inner.takes = false;
    line.outer.holdsOutput = true;
    EXPECT_FALSE(line.stages.TakeInput());
    EXPECT_TRUE(line.stages.HoldOutput());
}

TEST(LineStages, TakesAtMostItsNumberOfStages) {
    MarkingStage stage('s');
    LineStages stages;
    for (size_t i = 0; i < LineStages::kMost; ++i) EXPECT_TRUE(stages.Add(&stage));
    EXPECT_FALSE(stages.Add(&stage));
    EXPECT_EQ(stages.Count(), LineStages::kMost);
}

}  // namespace
