// Screen copies (layout of the buffers, both segments, the snow guard) and the repaint
// of a saved screen to both sides.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doorlib/session/DoorStart.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/ScreenSave.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Bios.h"
#include "platform/TextScreen.h"
#include "tests/doorlib/supervision/DoorScenario.h"
#include "tests/support/ByteStreams.h"

namespace {

uint8_t PatternByte(int i) {
    return static_cast<uint8_t>(i * 7 + 3);
}

void FillVideo(uint16_t segment) {
    uint8_t* video = pc::VideoMemory(segment);
    for (int i = 0; i < pc::kScreenBytes; ++i) video[i] = PatternByte(i);
}

TEST(ScreenSave, WholeScreenRoundTripOnBothSegments) {
    for (uint16_t segment : {pc::kColourSegment, pc::kMonoSegment}) {
        sim::Setup setup;
        setup.videoMode = segment == pc::kMonoSegment ? 7 : 3;
        sim::Result r = sim::Run(setup, [segment] {
            SessionInfo.VideoSegment = segment;
            FillVideo(segment);
            uint8_t* video = pc::VideoMemory(segment);
            SaveScreen(1, 1, 80, 25, DosScreenBuffer);
            EXPECT_EQ(std::memcmp(DosScreenBuffer, video, 4000), 0);
            std::memset(video, 0, 4000);
            RestoreScreen(1, 1, 80, 25, DosScreenBuffer);
            for (int i = 0; i < 4000; ++i) ASSERT_EQ(video[i], PatternByte(i)) << i;
        });
        EXPECT_TRUE(r.returned) << std::hex << segment << ": " << r.failure;
    }
}

TEST(ScreenSave, RectanglesArePackedRowByRow) {
    sim::Result r = sim::Run({}, [] {
        FillVideo(pc::kColourSegment);
        const uint8_t* video = pc::VideoMemory(pc::kColourSegment);

        uint8_t row[160];
        std::memset(row, 0xAA, sizeof row);
        SaveScreen(1, 9, 79, 9, row);  // line chat's row copy: 79 cells
        EXPECT_EQ(std::memcmp(row, video + 8 * 160, 158), 0);
        EXPECT_EQ(row[158], 0xAA);
        EXPECT_EQ(row[159], 0xAA);

        SaveScreen(1, 7, 80, 10, ScrollBuffer);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(std::memcmp(ScrollBuffer + k * 160, video + (6 + k) * 160, 160), 0) << k;
        }

        uint8_t box[44];  // columns 10-20 of rows 5-6
        SaveScreen(10, 5, 20, 6, box);
        EXPECT_EQ(std::memcmp(box, video + 4 * 160 + 18, 22), 0);
        EXPECT_EQ(std::memcmp(box + 22, video + 5 * 160 + 18, 22), 0);
        std::memset(box, 'x', sizeof box);
        RestoreScreen(10, 5, 20, 6, box);
        for (int i = 0; i < 4000; ++i) {
            int y = i / 160 + 1, x = i % 160 / 2 + 1;
            bool inside = y >= 5 && y <= 6 && x >= 10 && x <= 20;
            ASSERT_EQ(video[i], inside ? 'x' : PatternByte(i)) << x << "," << y;
        }
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

TEST(ScreenSave, SnowGuardTouchesTheCgaPortsOnlyWhenAsked) {
    for (bool snow : {false, true}) {
        sim::Result r = sim::Run({}, [snow] {
            pc::SnowCheck = snow;
            sim::Report("mode byte", std::to_string(pc::BiosModeControlByte()));
            sim::TracePorts(true);
            SaveScreen(1, 1, 80, 25, DosScreenBuffer);
            RestoreScreen(1, 1, 80, 25, DosScreenBuffer);
            sim::TracePorts(false);
        });
        ASSERT_TRUE(r.returned) << r.failure;
        if (!snow) {
            EXPECT_TRUE(r.ports.empty());
            continue;
        }
        // Twice: wait for retrace on 3DAh, display off, copy, the BIOS's mode back on.
        const uint8_t modeByte = static_cast<uint8_t>(std::stoi(r.Value("mode byte")));
        size_t i = 0;
        for (int copy = 0; copy < 2; ++copy) {
            ASSERT_LT(i, r.ports.size());
            while (i < r.ports.size() && !r.ports[i].write) {
                EXPECT_EQ(r.ports[i].port, 0x3DA);
                bool last = i + 1 < r.ports.size() && r.ports[i + 1].write;
                EXPECT_EQ((r.ports[i].value & 0x08) != 0, last) << i;
                ++i;
            }
            ASSERT_LE(i + 2, r.ports.size());
            EXPECT_EQ(r.ports[i].port, 0x3D8);
            EXPECT_EQ(r.ports[i].value, 0x25);
            EXPECT_EQ(r.ports[i + 1].port, 0x3D8);
            EXPECT_TRUE(r.ports[i + 1].write);
            EXPECT_EQ(r.ports[i + 1].value, modeByte);
            i += 2;
        }
        EXPECT_EQ(i, r.ports.size());
    }
}

struct RepaintCase {
    const char* name;
    bool ansi;
    bool oneAttribute;
    int zeroCells;  // leading cells of attribute 0: no colour is sent for them
};

void FillRepaintBuffer(uint8_t* buffer, const RepaintCase& c) {
    scenario::FillPattern(buffer, c.oneAttribute);
    for (int cell = 0; cell < c.zeroCells; ++cell) buffer[cell * 2 + 1] = 0;
}

TEST(RepaintScreen, SendsTheSavedScreenToBothSides) {
    const RepaintCase cases[] = {
        {"without ANSI", false, false, 0},
        {"ANSI, one attribute", true, true, 0},
        {"ANSI, changing attributes", true, false, 0},
        {"ANSI, attribute 0 first", true, false, 5},
    };
    for (const RepaintCase& c : cases) {
        scenario::Caller caller;
        caller.ansi = c.ansi;
        sim::Result r = sim::Run(scenario::DoorSetup(caller), [&] {
            DoorStart();
            FillRepaintBuffer(ChatScreenBuffer, c);
            sim::ClearCallerReceived();
            RepaintScreen(ChatScreenBuffer, 14, 1, 10, 5);
        });
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(r.returned) << r.failure;
        uint8_t buffer[4000] = {};
        FillRepaintBuffer(buffer, c);
        std::string expected = scenario::RepaintBytes(buffer, c.ansi, 14, 1, 10, 5);
        EXPECT_BYTES_EQ(r.caller, expected);
        if (!c.ansi) {
            EXPECT_EQ(r.caller.size(), 1u + 1838 + 2);
            EXPECT_EQ(r.caller.find('\x1B'), std::string::npos);
        }
        if (c.oneAttribute) {
            EXPECT_EQ(scenario::Count(r.caller, "\x1B[0;37;40m"), 1u);
        }

        for (int y = 1; y <= 23; ++y) {
            for (int x = 1; x <= (y == 23 ? 78 : 80); ++x) {
                int at = (y - 1) * 160 + (x - 1) * 2;
                ASSERT_EQ(r.Char(x, y), buffer[at]) << x << "," << y;
                // Cells before the first colour string keep the colours fg/bg.
                uint8_t attr = y == 1 && x <= c.zeroCells ? 0x1E : buffer[at + 1];
                if (c.ansi) {
                    ASSERT_EQ(r.Attr(x, y), attr) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(r.Char(79, 23), ' ');
        EXPECT_EQ(r.Char(80, 23), ' ');
        // Without ANSI the cursor cannot be placed: it stays on the blank in column 79.
        EXPECT_EQ(r.cursorColumn, c.ansi ? 10 : 79);
        EXPECT_EQ(r.cursorRow, c.ansi ? 5 : 23);
        if (c.ansi) {
            EXPECT_EQ(r.attr, 0x1E);
        }
        EXPECT_EQ(r.Row(24).substr(1, 8), "JOHN DOE");  // the bar is drawn again, not sent
    }
}

}  // namespace
