// Fuzz target: any bytes of door output through the local ANSI interpreter, in the
// session window (rows 1-23). The cursor must stay inside the window after every byte,
// and the status bar rows 24-25 must come out exactly as they went in.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "doorlib/terminal/AnsiInterpret.h"
#include "platform/TextScreen.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

constexpr int kWindowBottom = 23;
constexpr size_t kStatusOffset = kWindowBottom * pc::kScreenColumns * 2;
constexpr size_t kStatusBytes = pc::kScreenBytes - kStatusOffset;

// The interpreter keeps its state between calls; these bytes bring it back to the start
// from any state: "x" ends whatever sequence is open, then the saved cursor becomes 1,1.
void ResetInterpreter() {
    for (uint8_t ch : {'x', '\x1B', '[', 'H', '\x1B', '[', 's'}) AnsiInterpret(ch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    ResetInterpreter();
    fuzz::Begin();

    uint8_t* video = pc::VideoMemory(pc::DisplaySegment());
    uint8_t statusBar[kStatusBytes];
    for (size_t i = 0; i < kStatusBytes; ++i)
        statusBar[i] = static_cast<uint8_t>(i % 2 ? 0x1E : 'S' + i % 7);
    std::memcpy(video + kStatusOffset, statusBar, kStatusBytes);
    pc::CurrentAttr = 7;
    pc::ConsoleSetWindow(1, 1, pc::kScreenColumns, kWindowBottom);

    for (size_t i = 0; i < size; ++i) {
        AnsiInterpret(data[i]);
        int x = pc::ConsoleCursorX();
        int y = pc::ConsoleCursorY();
        FUZZ_CHECK(x >= 1 && x <= pc::kScreenColumns, "cursor column inside the window");
        FUZZ_CHECK(y >= 1 && y <= kWindowBottom, "cursor row inside the window");
    }
    FUZZ_CHECK(pc::ConsoleWindowTop() == 1 && pc::ConsoleWindowBottom() == kWindowBottom &&
                   pc::ConsoleWindowLeft() == 1 && pc::ConsoleWindowRight() == pc::kScreenColumns,
               "the window is the session window");
    FUZZ_CHECK(std::memcmp(video + kStatusOffset, statusBar, kStatusBytes) == 0,
               "rows 24-25 untouched");
    return 0;
}
