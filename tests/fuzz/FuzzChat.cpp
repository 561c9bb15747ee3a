// Fuzz target: a sysop's chat (F10) with a caller, split screen or line by line. The first
// byte chooses the form (the caller's ANSI) and whether XON/XOFF is handled; the rest is a
// script that runs one event each time the door goes idle: the caller's bytes (XON and
// XOFF among them), the sysop's keys, pauses, a hang-up. When it is done the caller sends
// XON and the sysop ESC.
//
// Checked: the chat ends within a minute of that ESC (or the door halts: carrier, F9, the
// idle limit) and never waits for ever, with InChat and the caller's ANSI as before; the
// receive ring never holds more than it can. While neither side has typed a line feed or
// an escape sequence (the local screen follows both as the caller's terminal would): with
// the split screen up and the session not ending, the divider on row 11 stays and each
// half holds only its own side's colour; and afterwards both screens have rows 1-23 back
// as they were (characters; colours and the cursor too when the chat was in ANSI), with
// the colours of before.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "doorlib/chat/ChatMode.h"
#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Dos.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kLineFeed = 10;
constexpr uint64_t kMillis = 1000000ULL;
constexpr uint64_t kEndMinute = 60000 * kMillis;
constexpr int kSysopColour = 15;
constexpr int kCallerColour = 11;
// What the caller types most in a chat, and the bytes that matter to flow control.
constexpr uint8_t kCallerSpecials[] = {kXon, kXoff, 13, 8, 32, kEscape, 12, 7, 0xFF, 0, 10};

struct Script {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool xonXoff = false;
    int finalStep = 0;
    // A line feed or an escape from either side: the local cursor and colours may be
    // anything then.
    bool controlTyped = false;
    fuzz::CallerLine* caller = nullptr;
    size_t endingSearched = 0;
    bool ending = false;
};

Script* script = nullptr;

uint8_t* Video() {
    return pc::VideoMemory(pc::DisplaySegment());
}

uint8_t CharAt(int column, int row) {
    return Video()[((row - 1) * 80 + column - 1) * 2];
}
uint8_t AttrAt(int column, int row) {
    return Video()[((row - 1) * 80 + column - 1) * 2 + 1];
}

// The row that separates the halves, as the split screen draws it.
bool DividerShown() {
    static const char kLabel[] = "[ Chat Mode ]";
    for (int column = 1; column <= 80; ++column) {
        uint8_t want =
            column >= 33 && column < 33 + 13 ? static_cast<uint8_t>(kLabel[column - 33]) : 0xCD;
        if (CharAt(column, 11) != want) return false;
    }
    return true;
}

bool Blank(uint8_t ch) {
    return ch == ' ' || ch == 0 || ch == 0xFF;
}

// The session's endings (the idle limit, the time limit, carrier) write on row 23 and
// scroll the window: the layout is over then.
bool SessionEnding() {
    static const char* const kEndings[] = {"Keyboard input time has expired!",
                                           "Sorry, your time has expired!",
                                           "Loss of Carrier Detected!"};
    const std::string& sent = script->caller->sent;
    size_t from = script->endingSearched > 40 ? script->endingSearched - 40 : 0;
    script->endingSearched = sent.size();
    for (const char* ending : kEndings) {
        if (sent.find(ending, from) != std::string::npos) script->ending = true;
    }
    return script->ending;
}

bool SplitScreenUp = false;
// The chat ran in ANSI (the caller's, or what the detection found): a split screen.
bool ChatInAnsi = false;

void CheckDuringChat() {
    size_t unread = (ComRxWriteIndex() + RxBufferSize - ComRxReadIndex()) % RxBufferSize;
    FUZZ_CHECK(unread < RxBufferSize, "the ring never holds more than it can");
    if (SessionInfo.InChat && SessionInfo.AnsiEnabled) ChatInAnsi = true;
    if (!SessionInfo.InChat || script->controlTyped || SessionEnding()) return;
    if (!SplitScreenUp) {
        SplitScreenUp = SessionInfo.AnsiEnabled && DividerShown();
        return;
    }
    FUZZ_CHECK(DividerShown(), "the divider on row 11 stays");
    for (int row = 1; row <= 21; ++row) {
        if (row == 11) continue;
        int colour = row < 11 ? kSysopColour : kCallerColour;
        for (int column = 1; column <= 80; ++column) {
            if (Blank(CharAt(column, row))) continue;
            FUZZ_CHECK((AttrAt(column, row) & 0x0F) == colour, "each half holds its own side");
        }
    }
}

void CallerSends(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] == kEscape || bytes[i] == kLineFeed) script->controlTyped = true;
    }
    script->caller->Send(bytes, count);
}

void SysopTypes(uint8_t ascii, uint8_t scan) {
    if (ascii == kLineFeed) script->controlTyped = true;
    // The shell (ALT+D) clears the screen while it runs; it has tests of its own.
    if (ascii == 0 && scan == pc::scan::kAltD) scan = pc::scan::kHome;
    pc::KeyboardPush(ascii, scan);
}

// The next event, once the caller's bytes so far are in. True when something happened.
bool NextEvent() {
    Script& s = *script;
    if (s.caller->Deliver()) return true;
    // The screen as the last event left it, once the door has nothing more to do for it.
    CheckDuringChat();
    if (s.at < s.size) {
        uint8_t command = s.data[s.at++];
        uint8_t argument = command >> 2;
        switch (command & 3) {
            case 0: {
                size_t n = argument % 16 + 1;
                if (n > s.size - s.at) n = s.size - s.at;
                CallerSends(s.data + s.at, n);
                s.at += n;
                break;
            }
            case 1: {
                uint8_t ascii = s.at < s.size ? s.data[s.at++] : 13;
                uint8_t scan = ascii == 0 && s.at < s.size ? s.data[s.at++] : 0;
                SysopTypes(ascii, scan);
                break;
            }
            case 2: fuzz::AdvanceClock(argument * 100 * kMillis); break;
            default:
                if (argument == 0) {
                    s.caller->HangUp();
                } else {
                    uint8_t special = kCallerSpecials[argument % sizeof kCallerSpecials];
                    CallerSends(&special, 1);
                }
                break;
        }
        return true;
    }
    switch (s.finalStep++) {
        case 0:
            if (s.xonXoff) {
                uint8_t xon = kXon;
                s.caller->Send(&xon, 1);
            }
            return true;
        case 1:
            pc::KeyboardPush(kEscape, 1);
            fuzz::SetTimeLimit(kEndMinute);
            return true;
        default: return false;
    }
}

// Rows 1-23 of printable characters in several colours, as a door's screen looks.
void FillScreen() {
    uint8_t* video = Video();
    for (int row = 1; row <= 23; ++row) {
        for (int column = 1; column <= 80; ++column) {
            int cell = ((row - 1) * 80 + column - 1) * 2;
            video[cell] = static_cast<uint8_t>(column % 11 == 0 ? ' ' : 'A' + (row + column) % 26);
            video[cell + 1] = static_cast<uint8_t>(1 + (row + column / 8) % 15);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::Begin();
    fuzz::ResetAnsiInterpreter();
    fuzz::SetKeyboard(true);
    fuzz::CallerLine& caller = fuzz::AttachCaller();
    Script s{data + 1, size - 1};
    s.xonXoff = (data[0] & 2) != 0;
    s.caller = &caller;
    script = &s;
    SplitScreenUp = false;
    ChatInAnsi = false;

    SessionInfo.BaudRate = (data[0] & 4) ? 1200 : 38400;
    SessionInfo.AnsiEnabled = (data[0] & 1) != 0;
    SessionInfo.XonXoffEnabled = s.xonXoff;
    SessionInfo.MinutesAllowed = 600;
    pc::DosTime now = pc::DosGetTime();
    SessionInfo.SessionStart = SessionTime{now.hour, now.minute, now.second};
    pc::ConsoleSetWindow(1, 1, 80, 23);
    FillScreen();
    uint8_t before[pc::kScreenBytes];
    std::memcpy(before, Video(), sizeof before);
    ComOpen(1);
    DoorSetColor(static_cast<int16_t>(data[0] >> 4), 0);
    DoorGotoXY(static_cast<int16_t>(1 + data[0] % 79), static_cast<int16_t>(1 + data[0] % 23));
    int column = pc::ConsoleCursorX();
    int row = pc::ConsoleCursorY();
    int16_t fg = DoorForeground();
    int16_t bg = DoorBackground();
    bool ansi = SessionInfo.AnsiEnabled;
    fuzz::SetIdleHook(NextEvent);

    bool returned = fuzz::RunUntilHalt([] { ChatMode(); });
    fuzz::SetIdleHook(nullptr);
    if (returned) {
        FUZZ_CHECK(!SessionInfo.InChat, "the chat is over");
        FUZZ_CHECK(SessionInfo.AnsiEnabled == ansi, "the caller's ANSI as before");
        // What either side typed as escape sequences the local screen follows, as the
        // caller's terminal does (colours too, which a chat without ANSI cannot undo).
        if (!s.controlTyped) {
            FUZZ_CHECK(DoorForeground() == fg && DoorBackground() == bg, "the colours of before");
            // The repaint sends colours and the cursor's place when the chat ran on a
            // split screen (without ANSI there is no way to move the cursor).
            bool coloured = ChatInAnsi;
            if (coloured) {
                FUZZ_CHECK(pc::ConsoleCursorX() == column && pc::ConsoleCursorY() == row,
                           "the cursor where it was");
            }
            for (int r = 1; r <= 23; ++r) {
                for (int c = 1; c <= (r == 23 ? 78 : 80); ++c) {
                    int cell = ((r - 1) * 80 + c - 1) * 2;
                    FUZZ_CHECK(Video()[cell] == before[cell], "the screen's text is back");
                    if (coloured) {
                        FUZZ_CHECK(Video()[cell + 1] == before[cell + 1],
                                   "the screen's colours are back");
                    }
                }
            }
        }
    }
    ComClose();
    script = nullptr;
    return 0;
}
