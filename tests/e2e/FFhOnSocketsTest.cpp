// Byte 0xFF (a blank in code page 437) on a socket the BBS passes: a raw stream carries it
// as it is both ways, and a caller who speaks telnet gets every one doubled, whatever text
// it is in: the caller's name from the drop file, and the echo of what they type in chat,
// where the sysop's screen shows each key the door took.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/RemoteDoor.h"

namespace {

using e2e::DoorSetUp;
using e2e::LineKind;
using e2e::RemoteDoor;

constexpr int kTimeoutMs = 10000;
const char* kF10 = "\x1b[21~";
// 0xFF on the sysop's screen.
const std::string kBlank = "\u00A0";

// examples/sf, its caller RON PRICE named R<0xFF>N PRICE.
DoorSetUp NamedWithFFh(bool telnet, std::string typedAhead) {
    std::ifstream in(std::string(SOURCE_DIR) + "/examples/sf/SFDOORS.DAT", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string dropFile = bytes.str();
    size_t at = dropFile.find("RON PRICE");
    if (at != std::string::npos) dropFile[at + 1] = '\xFF';
    DoorSetUp setUp;
    setUp.example = "sf";
    setUp.files["SFDOORS.DAT"] = dropFile;
    setUp.line = LineKind::kSocket;
    setUp.telnet = telnet;
    setUp.callerTypedAhead = std::move(typedAhead);
    return setUp;
}

// The door's greeting has reached the caller, and the sysop has opened chat.
::testing::AssertionResult GreetedThenInChat(RemoteDoor& door) {
    if (!door.WaitForSysopText("< ENTER >", kTimeoutMs) ||
        !door.WaitFor([&] { return door.Remote().Output().find("< ENTER >") != std::string::npos; },
                      kTimeoutMs)) {
        return ::testing::AssertionFailure() << "no box\n" << door.Describe();
    }
    door.Press(kF10);
    if (!door.WaitForSysopText("[ Chat Mode ]", kTimeoutMs))
        return ::testing::AssertionFailure() << "no chat\n" << door.Describe();
    return ::testing::AssertionSuccess();
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A raw caller (the BBS spoke telnet, or the caller came by SSH, and it relays bytes) types
// 0xFF before a key, twice, and alone: the door takes every one, and nothing of theirs or
// its own goes back doubled.
TEST(FFhOnSockets, ARawStreamCarriesFFhAsItIsBothWays) {
    RemoteDoor door(NamedWithFFh(false, ""));
    ASSERT_TRUE(GreetedThenInChat(door));
    EXPECT_NE(door.Remote().Output().find("Hi R\xFFN,"), std::string::npos) << door.Describe();

    door.Remote().ClearOutput();
    door.Remote().Send("\xFFq\xFF\xFFz");
    EXPECT_TRUE(door.WaitForSysopText(kBlank + "q" + kBlank + kBlank + "z", kTimeoutMs))
        << door.Describe();
    // Alone, it comes once nothing more has come that could make it a command.
    door.Remote().Send("\xFF");
    EXPECT_TRUE(door.WaitForSysopText("z" + kBlank, kTimeoutMs)) << door.Describe();
    door.Remote().Send("!");
    ASSERT_TRUE(door.WaitForSysopText("z" + kBlank + "!", kTimeoutMs)) << door.Describe();
    ASSERT_TRUE(door.WaitFor([&] { return EndsWith(door.Remote().Output(), "!"); }, kTimeoutMs))
        << door.Describe();
    const std::string& echo = door.Remote().Output();
    EXPECT_TRUE(EndsWith(echo, "\xFFq\xFF\xFFz\xFF!")) << testing::PrintToString(echo);
    EXPECT_EQ(std::count(echo.begin(), echo.end(), '\xFF'), 4) << testing::PrintToString(echo);
}

// A telnet caller: with the door as the telnet server, and on a socket the BBS passed once
// the caller has negotiated. Their doubled 0xFF is one key, and every 0xFF the door sends
// goes doubled, the one in their name too.
TEST(FFhOnSockets, ATelnetCallerGetsEveryFFhDoubled) {
    struct Case {
        const char* what;
        bool server;
        std::string typedAhead;
        std::string answer;
    };
    const Case cases[] = {
        {"the door as the server", true, "", ""},
        {"a passed socket after DO SGA", false, "\xFF\xFD\x03", "\xFF\xFB\x03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteDoor door(NamedWithFFh(c.server, c.typedAhead));
        ASSERT_TRUE(GreetedThenInChat(door));
        const std::string& output = door.Remote().Output();
        EXPECT_NE(output.find("Hi R\xFF\xFFN,"), std::string::npos) << door.Describe();
        if (!c.answer.empty()) {
            EXPECT_NE(output.find(c.answer), std::string::npos) << testing::PrintToString(output);
        }

        door.Remote().ClearOutput();
        door.Remote().Send("\xFF\xFFq\xFF\xF1!");  // 0xFF, q, NOP, !
        ASSERT_TRUE(door.WaitForSysopText(kBlank + "q!", kTimeoutMs)) << door.Describe();
        ASSERT_TRUE(door.WaitFor([&] { return EndsWith(door.Remote().Output(), "!"); }, kTimeoutMs))
            << door.Describe();
        EXPECT_TRUE(EndsWith(door.Remote().Output(), "\xFF\xFFq!"))
            << testing::PrintToString(door.Remote().Output());
    }
}

}  // namespace
