// The kit's calls that are the library's own: output, colour, cursor, the key wait, the
// session record, the log line and the exit.
#include <algorithm>

#include "doorlib/Door.h"
#include "doorlib/kit/KitText.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Dos.h"
#include "platform/Ending.h"
#include "platform/ProgramLog.h"

namespace doorlib {

namespace kit {

void WritePieces(std::string_view text) {
    while (!text.empty()) {
        size_t n = std::min<size_t>(text.size(), Text::kMaxLength);
        DoorWrite(Text(text.substr(0, n)));
        text.remove_prefix(n);
    }
}

bool NameText(std::string_view name, Text* text) {
    if (name.empty() || name.size() > static_cast<size_t>(Text::kMaxLength) ||
        name.find('\0') != std::string_view::npos) {
        return false;
    }
    *text = Text(name);
    return true;
}

}  // namespace kit

void SetTitle(std::string_view title) {
    SessionInfo.DoorTitle = Text(title.substr(0, Text::kMaxLength));
}

void Exit(int code) {
    pc::NoteEnding(pc::Ending::kKey);
    pc::DosHalt(code);
}

void Write(std::string_view text) {
    kit::WritePieces(text);
}

void WriteLine(std::string_view text) {
    kit::WritePieces(text);
    DoorWriteLn(Text());
}

void SetColor(int foreground, int background) {
    DoorSetColor(static_cast<int16_t>(std::clamp(foreground, 0, 15)),
                 static_cast<int16_t>(std::clamp(background, 0, 15)));
}

void ClearScreen() {
    DoorClearScreen();
}

void GotoXY(int x, int y) {
    DoorGotoXY(static_cast<int16_t>(std::clamp(x, 1, 80)),
               static_cast<int16_t>(std::clamp(y, 1, 25)));
}

char ReadKey() {
    return static_cast<char>(DoorReadKey());
}

Session CurrentSession() {
    Session s;
    s.userName = SessionInfo.UserName.Str();
    s.firstName = SessionInfo.FirstName.Str();
    s.alias = SessionInfo.UserAlias.Str();
    s.city = SessionInfo.UserCity.Str();
    s.node = SessionInfo.NodeNumber;
    s.securityLevel = SessionInfo.SecurityLevel;
    s.minutesAllowed = SessionInfo.MinutesAllowed;
    s.baudRate = SessionInfo.BaudRate;
    s.ansi = SessionInfo.AnsiEnabled;
    s.configLine3 = SessionInfo.ConfigLine3.Str();
    s.configLine4 = SessionInfo.ConfigLine4.Str();
    return s;
}

int MinutesLeft() {
    return ::MinutesLeft();
}

void Log(std::string_view line) {
    // One log line for each line of the text; a long one in pieces.
    while (!line.empty()) {
        size_t end = line.find_first_of("\r\n");
        std::string_view piece = line.substr(0, end);
        while (!piece.empty()) {
            size_t n = std::min<size_t>(piece.size(), Text::kMaxLength);
            pc::LogLine(Text(piece.substr(0, n)));
            piece.remove_prefix(n);
        }
        if (end == std::string_view::npos) break;
        line.remove_prefix(end + 1);
    }
}

}  // namespace doorlib
