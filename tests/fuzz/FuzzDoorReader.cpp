// Fuzz target: what a door may send doorwatch. The input is a sequence of messages, each
// a length byte (0 ends the script, 255 means a message of the rest, or of all that a
// message holds, whichever is shorter) and its bytes; the first byte sizes the terminal.
// Every message goes through each of doorwatch's readers: as a list's line, as the answer
// to an attach, and as the news of an attached door, whose screen and text then go
// through the renderer as the session shows them.
//
// Checked: nothing a door sends reaches the terminal but what doorwatch draws: every
// byte the renderer writes is printable UTF-8 (no C1 controls) or one of its own
// sequences (cursor position, colours, clear, cursor shown or hidden); the texts of a
// list's line and of the table are printable with a line feed alone; a screen is taken
// only whole, so the cells change only by one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/host/watch/WatchProtocol.h"
#include "tests/fuzz/FuzzPlatform.h"
#include "tools/doorwatch/CellScreen.h"
#include "tools/doorwatch/DoorReader.h"
#include "tools/doorwatch/NodeList.h"

namespace {

namespace watch = pc::host::watch;

// Decodes one UTF-8 character at text[*at]; false when it is no whole, shortest one.
bool NextCharacter(const std::string& text, size_t* at, char32_t* cp) {
    auto lead = static_cast<uint8_t>(text[*at]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || *at + length > text.size()) return false;
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        auto next = static_cast<uint8_t>(text[*at + i]);
        if ((next & 0xC0) != 0x80) return false;
        value = value << 6 | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    *at += length;
    *cp = value;
    return true;
}

// Printable: no C0 or C1 control, no DEL; newlines only where allowed.
void CheckText(const std::string& text, bool newlines, const char* what) {
    for (size_t at = 0; at < text.size();) {
        char32_t cp = 0;
        FUZZ_CHECK(NextCharacter(text, &at, &cp), what);
        FUZZ_CHECK(cp >= 0x20 || (newlines && cp == '\n'), what);
        FUZZ_CHECK(cp != 0x7F && (cp < 0x80 || cp > 0x9F), what);
    }
}

// The renderer's own sequences: ESC [ ?25l, ESC [ ?25h, ESC [ 2J, ESC [ R;C H and
// ESC [ digits and semicolons m.
size_t SequenceLength(const std::string& out, size_t at) {
    if (out.compare(at, 2, "\x1b[") != 0) return 0;
    for (const char* fixed : {"\x1b[?25l", "\x1b[?25h", "\x1b[2J"}) {
        if (out.compare(at, std::strlen(fixed), fixed) == 0) return std::strlen(fixed);
    }
    size_t end = at + 2;
    while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
    if (end == at + 2 || end >= out.size()) return 0;
    if (out[end] == 'm') return end + 1 - at;
    if (out[end] != 'H') return 0;
    // A position: two numbers.
    size_t semicolons = 0;
    for (size_t i = at + 2; i < end; ++i) semicolons += out[i] == ';';
    return semicolons == 1 ? end + 1 - at : 0;
}

void CheckDrawn(const std::string& out) {
    std::string text;
    for (size_t at = 0; at < out.size();) {
        if (out[at] == '\x1b') {
            size_t length = SequenceLength(out, at);
            FUZZ_CHECK(length > 0, "only the renderer's own sequences");
            CheckText(text, false, "printable cells between sequences");
            text.clear();
            at += length;
            continue;
        }
        text += out[at++];
    }
    CheckText(text, false, "printable cells between sequences");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    doorwatch::CellScreen screen;
    screen.Resize(1 + data[0] % 40, 1 + (data[0] * 7) % 100);
    CheckDrawn(screen.Draw());
    size_t at = 1;
    bool keys = false;
    std::string holder;
    while (at < size) {
        size_t length = data[at++];
        if (length == 0) break;
        size_t left = size - at;
        if (length == 255) length = left < watch::kMaxMessage ? left : watch::kMaxMessage;
        if (length > left) length = left;
        const uint8_t* message = data + at;
        at += length;

        doorwatch::Summary summary;
        if (doorwatch::ReadSummary(message, length, &summary)) {
            CheckText(summary.userName, false, "a caller's name to print");
            CheckText(summary.doorTitle, false, "a door's title to print");
            CheckText(summary.keyHolder, false, "a sysop's name to print");
            doorwatch::NodeEntry entry;
            entry.node = summary.node;
            entry.state = doorwatch::NodeEntry::State::kAnswered;
            entry.minutes = summary.minutes;
            entry.userName = summary.userName;
            entry.doorTitle = summary.doorTitle;
            entry.keyHolder = summary.keyHolder;
            CheckText(doorwatch::NodeTable({entry}), true, "the list to print");
        }
        doorwatch::Answer answer = doorwatch::ReadAnswer(message, length);
        CheckText(answer.text, false, "an answer's text to print");
        if (answer.kind == doorwatch::Answer::Kind::kWelcome) {
            keys = answer.keys;
            holder = answer.text;
        }

        uint8_t before[sizeof(uint8_t) * 25 * 80 * 2];
        std::memcpy(before, screen.Cells(), sizeof before);
        doorwatch::News news = doorwatch::ReadNews(message, length, screen);
        CheckText(news.text, false, "news to print");
        if (news.kind == doorwatch::News::Kind::kHolder) {
            keys = news.keys;
            holder = news.text;
        }
        if (news.kind != doorwatch::News::Kind::kScreen) {
            FUZZ_CHECK(std::memcmp(before, screen.Cells(), sizeof before) == 0,
                       "cells change only by a whole screen");
        }
        // As the session's own line says it.
        screen.SetInfo(" doorwatch: node 4 - Ctrl-] detaches - " +
                           (keys ? std::string("you have the keys")
                                 : "watching only, " + holder + " has the keys"),
                       (length & 1) != 0);
        CheckDrawn(screen.Draw());
        if (news.kind == doorwatch::News::Kind::kShellStart) CheckDrawn(screen.HandOver());
        if (news.kind == doorwatch::News::Kind::kShellEnd) screen.Invalidate();
    }
    return 0;
}
