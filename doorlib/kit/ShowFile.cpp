// A text or ANSI file to both sides, a screenful at a time.
#include "doorlib/Door.h"
#include "doorlib/kit/KitText.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Dos.h"

namespace doorlib {

namespace {

constexpr uint8_t kEndOfFile = 26;
// The session window's rows less the prompt's.
constexpr int kLinesPerPage = 22;
const char kPrompt[] = "-- More -- [ENTER] continue, [S] stop";

// The pause: true to go on. The prompt is taken back, so the file goes on where it was.
bool PauseGoesOn() {
    const int16_t foreground = DoorForeground();
    const int16_t background = DoorBackground();
    DoorSetColor(kYellow, kBlack);
    DoorWrite(kPrompt);
    uint8_t key = DoorReadKey();
    DoorWrite("\r" + Text::Repeat(' ', sizeof kPrompt - 1) + "\r");
    DoorSetColor(foreground, background);
    return key != 'S' && key != 's' && key != 'N' && key != 'n';
}

}  // namespace

bool ShowFile(std::string_view path) {
    Text name;
    if (!kit::NameText(path, &name)) {
        Log("ShowFile: no file name, or one longer than 255 bytes");
        return false;
    }
    pc::DosHandle handle = -1;
    int error = pc::DosOpen(name, pc::DosOpenMode::kRead, &handle);
    if (error != pc::dos_error::kNone) {
        if (error == pc::dos_error::kFileNotFound || error == pc::dos_error::kPathNotFound) {
            pc::DosNoteNotFound(name);
        } else {
            pc::DosNoteFileFailed(name);
        }
        return false;
    }
    uint8_t buffer[Text::kMaxLength];
    int lines = 0;
    bool ok = true;
    bool more = true;
    // A full screen pauses only when there is more to show.
    bool pauseDue = false;
    auto show = [&](int from, int to) {
        if (to > from) DoorWrite(Text(buffer + from, static_cast<size_t>(to - from)));
    };
    while (more) {
        uint16_t got = 0;
        if (pc::DosRead(handle, buffer, sizeof buffer, &got) != pc::dos_error::kNone) {
            pc::DosNoteFileFailed(name);
            ok = false;
            break;
        }
        if (got == 0) break;
        int start = 0;
        for (int i = 0; i < got; ++i) {
            if (buffer[i] == kEndOfFile || (pauseDue && !PauseGoesOn())) {
                show(start, i);
                start = got;
                more = false;
                break;
            }
            pauseDue = false;
            if (buffer[i] == '\n' && ++lines == kLinesPerPage) {
                show(start, i + 1);
                start = i + 1;
                lines = 0;
                pauseDue = true;
            }
        }
        show(start, got);
    }
    pc::DosClose(handle);
    return ok;
}

}  // namespace doorlib
