// Hostile telnet callers on a socket the BBS passes (fd:3,telnet): what they send past the
// protocol never reaches the door as keys, and the door goes on. The caller's keys are
// watched in chat, where each one shows on the sysop's screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/e2e/RemoteDoor.h"
#include "tests/support/ZlibStream.h"

namespace {

using e2e::DoorSetUp;
using e2e::LineKind;
using e2e::RemoteDoor;

constexpr int kTimeoutMs = 10000;
const char* kF10 = "\x1b[21~";
const char* kEsc = "\x1b";

size_t Count(const std::string& text, char c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

// The door in chat with a telnet caller, sysop at the keyboard.
struct TelnetChat {
    RemoteDoor door;

    TelnetChat()
        : door([] {
              DoorSetUp setUp;
              setUp.example = "sf";
              setUp.line = LineKind::kSocket;
              setUp.telnet = true;
              return setUp;
          }()) {}

    // False when the door is not up in chat within the time-out.
    bool InChat() {
        if (!door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) return false;
        door.Press(kF10);
        return door.WaitForSysopText("[ Chat Mode ]", kTimeoutMs);
    }

    // The caller sends attack, then a line of its own: true once that line shows on the
    // sysop's screen and none of marker (a character no screen holds) came with it.
    ::testing::AssertionResult OnlyTheLineArrives(const std::string& attack, char marker) {
        size_t before = Count(door.SysopScreen().Text(), marker);
        door.Remote().Send(attack + "\rstill here");
        if (!door.WaitForSysopText("still here", kTimeoutMs)) {
            return ::testing::AssertionFailure() << "the line never came\n" << door.Describe();
        }
        size_t after = Count(door.SysopScreen().Text(), marker);
        if (after != before) {
            return ::testing::AssertionFailure()
                   << after - before << " of '" << marker << "' typed\n"
                   << door.Describe();
        }
        return ::testing::AssertionSuccess();
    }

    // The sysop ends chat and the caller's ENTER ends the door as it always does.
    void EndsAsUsual() {
        door.Press(kEsc);
        ASSERT_TRUE(door.WaitForSysopText("< ENTER >", kTimeoutMs)) << door.Describe();
        door.Remote().Send("\r");
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
        EXPECT_EQ(door.Process().ExitCode(), 0) << door.Describe();
    }
};

// IAC SB COMPRESS2 IAC SE, never negotiated, and a zlib stream that inflates to 64 KiB:
// about ninety bytes on the wire. Compression never starts; the stream's own bytes are
// what the caller typed.
TEST(TelnetCallers, AnUnaskedCompressedStreamIsNotInflated) {
    for (const char* marker : {"\xFF\xFA\x56\xFF\xF0", "\xFF\xFA\x55\xFF\xF0"}) {
        SCOPED_TRACE(static_cast<int>(static_cast<uint8_t>(marker[2])));
        TelnetChat chat;
        ASSERT_TRUE(chat.InChat()) << chat.door.Describe();
        std::string stream = testsupport::ZlibStream(std::string(65536, '@'));
        EXPECT_TRUE(chat.OnlyTheLineArrives(marker + stream, '@'));
        chat.EndsAsUsual();
    }
}

// A subnegotiation of 100,000 bytes, far past what the telnet library buffers, is
// dropped whole: none of it is typed.
TEST(TelnetCallers, AnOverlongSubnegotiationIsNotTyped) {
    TelnetChat chat;
    ASSERT_TRUE(chat.InChat()) << chat.door.Describe();
    std::string terminalType =
        "\xFF\xFA\x18" + std::string(1, '\0') + std::string(100000, '~') + "\xFF\xF0";
    EXPECT_TRUE(chat.OnlyTheLineArrives(terminalType, '~'));
    chat.EndsAsUsual();
}

}  // namespace
