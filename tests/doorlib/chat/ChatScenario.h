// Chat on the simulated PC: the door starts, F10 opens the chat, and a script of steps
// (sysop keys, caller bytes, screen reports) runs one a second from the tenth second on,
// while the chat waits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "doorlib/chat/ChatMode.h"
#include "doorlib/session/DoorStart.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/SysopKey.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"
#include "tests/doorlib/supervision/DoorScenario.h"

namespace chat {

using Step = std::function<void()>;

struct ChatRun {
    scenario::Caller caller;
    // Runs after the start-up, before F10 (e.g. a screen to give back afterwards).
    std::function<void()> prepare = [] {};
    std::vector<Step> steps;
};

constexpr uint64_t kFirstStepMs = 10000;

inline sim::Result Run(const ChatRun& run) {
    return sim::Run(scenario::DoorSetup(run.caller), [&run] {
        DoorStart();
        run.prepare();
        sim::ClearCallerReceived();
        for (size_t i = 0; i < run.steps.size(); ++i)
            sim::At(kFirstStepMs + i * 1000, run.steps[i]);
        sim::ExtendedKey(pc::scan::kF10);
        EXPECT_EQ(SysopKey(), 0);
        sim::Report("InChat", SessionInfo.InChat ? "1" : "0");
        sim::Report("AnsiEnabled", SessionInfo.AnsiEnabled ? "1" : "0");
    });
}

inline Step Sysop(const std::string& keys) {
    return [keys] { sim::Keys(keys); };
}
inline Step SysopCommand(uint8_t scan) {
    return [scan] { sim::ExtendedKey(scan); };
}
inline Step CallerTypes(const std::string& bytes) {
    return [bytes] { sim::CallerSends(bytes); };
}
// Reports screen rows as "row.N", and the split-screen positions.
inline Step ReportScreen(std::vector<int> rows) {
    return [rows] {
        for (int y : rows) sim::Report("row." + std::to_string(y), sim::ScreenRow(y));
        sim::Report("sysop", std::to_string(SysopCol) + "," + std::to_string(SysopRow));
        sim::Report("caller", std::to_string(CallerCol) + "," + std::to_string(CallerRow));
        sim::Report("cursor", std::to_string(pc::ConsoleCursorX()) + "," +
                                  std::to_string(pc::ConsoleCursorY()));
        const uint8_t* video = pc::VideoMemory(SessionInfo.VideoSegment);
        for (int y : rows) {
            sim::Report("attr." + std::to_string(y), std::to_string(video[(y - 1) * 160 + 1]));
        }
    };
}

// The pre-chat screen the tests give back: the letter pattern, the cursor at 20,5 and
// colour 12 on 1 (set locally; the caller's side is only compared after the repaint).
inline void PatternScreen() {
    scenario::FillPattern(pc::VideoMemory(SessionInfo.VideoSegment), false);
    pc::ConsoleGotoXY(20, 5);
    pc::CurrentAttr = 0x1C;
}

inline std::string Padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
}

inline std::string Letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

}  // namespace chat
