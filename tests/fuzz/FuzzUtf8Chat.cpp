// Fuzz target: chat with a caller on a UTF-8 terminal. The input's first byte picks the
// chat form and the size of the caller's reads; the rest is what the caller types: random
// bytes and cut UTF-8 sequences, decoded as the line decodes them and fed to the UART as
// the chat polls. Once all of it is read the sysop presses ESC: the chat must end (no
// wait for ever), with the caller's place inside its half and nothing left unread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "doorlib/chat/ChatMode.h"
#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/terminal/AnsiInterpret.h"
#include "platform/Idle.h"
#include "platform/Keyboard.h"
#include "platform/Line.h"
#include "platform/TextScreen.h"
#include "platform/host/codec/Utf8Codec.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kEscapeScan = 0x01;

// A caller who is always there and takes every byte the door sends.
class FuzzLine : public pc::Line {
  public:
    bool TransmitRoom() override { return true; }
    void Transmit(uint8_t) override {}
    pc::ModemLines Modem() override { return pc::ModemLines{}; }
};

FuzzLine line;

struct Feed {
    std::vector<uint8_t> decoded;
    size_t at = 0;
    size_t piece = 1;
    bool sysopDone = false;
};
Feed feed;

// At every poll of the chat's loop: the next read of the caller's, or the sysop's ESC once
// everything the caller sent has been read.
void FeedCaller() {
    if (feed.at < feed.decoded.size()) {
        size_t n = feed.decoded.size() - feed.at;
        if (n > feed.piece) n = feed.piece;
        feed.at += pc::UartReceive(0, feed.decoded.data() + feed.at, n);
    } else if (!feed.sysopDone && !ComCharReady()) {
        feed.sysopDone = true;
        pc::KeyboardPush(kEscape, kEscapeScan);
    }
}

// The interpreter keeps its state between inputs: "x" ends any open sequence.
void ResetInterpreter() {
    for (uint8_t ch : {'x', '\x1B', '[', 'H'}) AnsiInterpret(ch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::Begin();
    ResetInterpreter();
    fuzz::Begin();
    bool split = (data[0] & 1) != 0;
    size_t piece = (data[0] >> 1) % 16 + 1;

    // The line's decoder, reads as the caller's terminal cut them.
    feed = Feed{};
    feed.piece = piece;
    pc::host::Utf8ToCp437 decoder;
    std::vector<uint8_t> out;
    for (size_t at = 1; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        out.resize(pc::host::Utf8ToCp437::Room(n));
        size_t got = decoder.Decode(data + at, n, out.data());
        feed.decoded.insert(feed.decoded.end(), out.begin(),
                            out.begin() + static_cast<std::ptrdiff_t>(got));
    }

    SessionInfo.BaudRate = 38400;
    SessionInfo.ComPort = 1;
    SessionInfo.AnsiEnabled = split;
    SessionInfo.MinutesAllowed = 60;
    SessionInfo.XonXoffEnabled = false;  // every byte the caller types reaches the chat
    pc::AttachLine(0, &line);
    ComOpen(1);
    ComConfigure(38400, 8, 0, 1);
    pc::CurrentAttr = 7;
    pc::ConsoleSetWindow(1, 1, pc::kScreenColumns, 23);
    pc::SetIdlePollHook(FeedCaller);

    bool ended = fuzz::RunUntilHalt([] { ChatMode(); });
    pc::SetIdlePollHook(nullptr);
    if (ended) {
        FUZZ_CHECK(!SessionInfo.InChat, "the chat is over");
        FUZZ_CHECK(feed.sysopDone, "it ended on the sysop's ESC");
        FUZZ_CHECK(feed.at == feed.decoded.size() && !ComCharReady(),
                   "the caller's bytes were all read");
        if (split) {
            FUZZ_CHECK(CallerRow >= 12 && CallerRow <= 21, "the caller's row inside its half");
            FUZZ_CHECK(CallerCol >= 1 && CallerCol <= 80, "the caller's column inside its half");
        }
        int x = pc::ConsoleCursorX();
        int y = pc::ConsoleCursorY();
        FUZZ_CHECK(x >= 1 && x <= pc::kScreenColumns && y >= 1 && y <= 23, "cursor in the window");
    }
    ComClose();
    pc::AttachLine(0, nullptr);
    return 0;
}
