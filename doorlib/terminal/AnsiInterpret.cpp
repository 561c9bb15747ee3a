// The local ANSI interpreter: what the caller's terminal would make of the door's output,
// replayed on the sysop's console one byte at a time. The sequence collected so far is the
// whole state, so a sequence split over several writes still works.
#include "doorlib/terminal/AnsiInterpret.h"

#include "platform/AnsiColour.h"
#include "platform/TextScreen.h"

namespace {

constexpr uint8_t kEsc = 27;

enum class AnsiState : uint8_t { Idle, EscapeSeen, BracketSeen, ParametersSeen };

Text AnsiSequence;
int16_t SavedCursorX = 1;
int16_t SavedCursorY = 1;

AnsiState CurrentState() {
    switch (AnsiSequence.Length()) {
        case 0: return AnsiState::Idle;
        case 1: return AnsiState::EscapeSeen;
        case 2: return AnsiState::BracketSeen;
        default: return AnsiState::ParametersSeen;
    }
}

bool StartsWith(const Text& p, uint8_t ch) {
    return p.Length() > 0 && p[0] == ch;
}

// Relative moves; the console leaves the cursor alone when the target is off the window.
void MoveBy(int dx, int dy) {
    pc::ConsoleGotoXY(pc::ConsoleCursorX() + dx, pc::ConsoleCursorY() + dy);
}

void SetForeground(uint8_t colour) {
    pc::CurrentAttr = static_cast<uint8_t>((pc::CurrentAttr & 0xF8) | colour);
}
void SetBackground(uint8_t colour) {
    pc::CurrentAttr = static_cast<uint8_t>((pc::CurrentAttr & 0x8F) | (colour << 4));
}

// One select-graphic-rendition code.
void ApplyRendition(int16_t n) {
    if (n == 0) {
        pc::CurrentAttr = 7;
    } else if (n == 1) {
        pc::CurrentAttr |= 0x08;
    } else if (n == 5) {
        pc::CurrentAttr |= 0x80;
    } else if (n >= 30 && n <= 37) {
        SetForeground(pc::PcColourOfAnsi(n - 30));
    } else if (n >= 40 && n <= 47) {
        SetBackground(pc::PcColourOfAnsi(n - 40));
    }
}

// p holds the parameters followed by the final character.
void ExecuteSequence(Text p) {
    uint8_t command = p.Last();
    switch (command) {
        case 'H':  // CUP
        case 'F': {
            int16_t row = ParseAnsiNumber(p);
            if (StartsWith(p, ';')) {
                p.Erase(0, 1);
                // An empty column ("ESC [5;H") is not taken as column 1: the cursor stays.
                if (p.Length() > 0 && IsDigit(p[0])) {
                    int16_t column = ParseAnsiNumber(p);
                    pc::ConsoleGotoXY(column, row);
                }
            } else {
                pc::ConsoleGotoXY(1, row);
            }
            break;
        }
        case 'A': MoveBy(0, -ParseAnsiNumber(p)); break;  // CUU
        case 'B': MoveBy(0, ParseAnsiNumber(p)); break;   // CUD
        case 'C': MoveBy(ParseAnsiNumber(p), 0); break;   // CUF
        case 'D': MoveBy(-ParseAnsiNumber(p), 0); break;  // CUB
        case 'J':                                         // ED
            if (ParseAnsiNumber(p) == 2) pc::ConsoleClearWindow();
            break;
        case 'm':  // SGR
            for (;;) {
                ApplyRendition(ParseAnsiNumber(p));
                if (!StartsWith(p, ';')) break;
                p.Erase(0, 1);
            }
            break;
        default: break;
    }
}

void InterpretIdle(uint8_t ch) {
    switch (ch) {
        case kEsc: AnsiSequence = Text::Char(kEsc); break;
        case 0: break;
        case 8:  // BS and DEL erase, unlike the console's own BS
        case 127:
            if (pc::ConsoleCursorX() != 1) {
                pc::ConsoleWriteChar(8);
                pc::ConsoleWriteChar(' ');
                pc::ConsoleWriteChar(8);
            }
            break;
        case 9:  // tab stops every 8 columns: 1, 9, 17, ...
            do {
                pc::ConsoleWriteChar(' ');
            } while (pc::ConsoleCursorX() % 8 != 1);
            break;
        case 12: pc::ConsoleClearWindow(); break;
        default: pc::ConsoleWriteChar(ch); break;
    }
}

void InterpretEscapeSeen(uint8_t ch) {
    switch (ch) {
        case '[': AnsiSequence += '['; break;
        case kEsc: pc::ConsoleWriteChar(kEsc); break;  // shown; the new ESC starts over
        default:
            pc::ConsoleWriteChar(kEsc);
            pc::ConsoleWriteChar(ch);
            AnsiSequence = Text();
            break;
    }
}

void InterpretBracketSeen(uint8_t ch) {
    AnsiSequence = Text();
    switch (ch) {
        case 's':
            SavedCursorY = static_cast<int16_t>(pc::ConsoleCursorY());
            SavedCursorX = static_cast<int16_t>(pc::ConsoleCursorX());
            break;
        case 'u': pc::ConsoleGotoXY(SavedCursorX, SavedCursorY); break;
        case 'K': pc::ConsoleClearToEndOfLine(); break;
        case 'H':
        case 'F': pc::ConsoleGotoXY(1, 1); break;
        case 'A': MoveBy(0, -1); break;
        case 'B': MoveBy(0, 1); break;
        case 'C': MoveBy(1, 0); break;
        case 'D': MoveBy(-1, 0); break;
        default:
            if (IsDigit(ch)) AnsiSequence = Text("\x1B[") + Text::Char(ch);
            break;  // anything else is swallowed
    }
}

void InterpretParametersSeen(uint8_t ch) {
    if (IsDigit(ch) || ch == ';') {
        // Past the buffer, parameters are lost but the sequence still ends at its final.
        if (AnsiSequence.Length() < Text::kMaxLength) AnsiSequence += ch;
        return;
    }
    Text p = AnsiSequence.Sub(2, Text::kMaxLength);
    p += ch;
    AnsiSequence = Text();
    ExecuteSequence(p);
}

}  // namespace

void AnsiInterpret(uint8_t ch) {
    switch (CurrentState()) {
        case AnsiState::Idle: InterpretIdle(ch); break;
        case AnsiState::EscapeSeen: InterpretEscapeSeen(ch); break;
        case AnsiState::BracketSeen: InterpretBracketSeen(ch); break;
        case AnsiState::ParametersSeen: InterpretParametersSeen(ch); break;
    }
}

namespace {

// What the idle state hands to the console's teletype as it is.
bool TeletypedAsIs(uint8_t ch) {
    switch (ch) {
        case kEsc:
        case 0:
        case 8:
        case 9:
        case 12:
        case 127: return false;
        default: return true;
    }
}

}  // namespace

void AnsiInterpretRun(const uint8_t* chars, size_t count) {
    size_t at = 0;
    while (at < count) {
        if (CurrentState() != AnsiState::Idle || !TeletypedAsIs(chars[at])) {
            AnsiInterpret(chars[at++]);
            continue;
        }
        size_t end = at + 1;
        while (end < count && TeletypedAsIs(chars[end])) ++end;
        pc::ConsoleWriteRun(chars + at, end - at);
        at = end;
    }
}

bool IsDigit(uint8_t ch) {
    return ch >= '0' && ch <= '9';
}

// Takes the leading digits of a parameter text; 16-bit like the terminal's own counters.
int16_t ParseAnsiNumber(Text& text) {
    uint16_t value = 0;
    int digits = 0;
    while (digits < text.Length() && IsDigit(text[digits])) {
        value = static_cast<uint16_t>(value * 10u + (text[digits] - '0'));
        ++digits;
    }
    text.Erase(0, digits);
    return static_cast<int16_t>(value);
}
