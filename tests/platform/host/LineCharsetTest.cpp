// The caller's character set on real lines: UTF-8 inside telnet on a socket, and the
// probe of "auto" on a pseudo-terminal with the test as the caller's terminal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <memory>
#include <thread>

#include "LineTestHelpers.h"
#include "platform/LineCharset.h"
#include "platform/host/Host.h"
#include "platform/host/line/CharsetProbe.h"

namespace {

using namespace linetest;
using pc::host::CallerCharsetSetting;

constexpr char kProbe[] = "\x1b[6n\xE2\x82\xA7\x1b[6n";
constexpr size_t kProbeSize = sizeof kProbe - 1;
constexpr size_t kTelnetOffers = 15;

std::unique_ptr<pc::Line> LineWith(const std::string& setting, CallerCharsetSetting charset) {
    std::string error;
    pc::Line* line = pc::host::CreateLine(setting, &error);
    EXPECT_NE(line, nullptr) << error;
    auto* host = dynamic_cast<pc::host::HostLine*>(line);
    EXPECT_NE(host, nullptr);
    if (host != nullptr) host->UseCallerCharset(charset);
    return std::unique_ptr<pc::Line>(line);
}

struct PseudoTerminal {
    int master = -1;
    std::string slave;
    PseudoTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
    }
    ~PseudoTerminal() { close(master); }
};

TEST(LineCharset, Utf8InsideTelnetBothWays) {
    RunOnHost([] {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        std::unique_ptr<pc::Line> line =
            LineWith("fd:" + std::to_string(pair[1]) + ",telnet", CallerCharsetSetting::kUtf8);
        OpenCom1(line.get());
        EXPECT_EQ(PeerReads(pair[0], kTelnetOffers).size(), kTelnetOffers);
        EXPECT_STREQ(pc::LineCharsetName(0), "UTF-8");

        // FFh is a no-break space, whose UTF-8 holds no byte telnet would double.
        DoorSends(
            "\xCD\xFF"
            "A");
        EXPECT_EQ(PeerReads(pair[0], 6),
                  "\xE2\x95\x90\xC2\xA0"
                  "A");
        // A command between the halves of a character; ENTER as a client sends it.
        ASSERT_TRUE(PeerWrites(pair[0], "\xC3"));
        ASSERT_TRUE(PeerWrites(pair[0], std::string("\xFF\xFB\x00\xA9\r\n", 6)));
        EXPECT_EQ(DoorReceives(2), "\x82\r");
        close(pair[0]);
        line->Release();
    });
}

TEST(LineCharset, AutoOnAUtf8TerminalAsksBeforeTheFirstScreenAndLeavesNoTrace) {
    RunOnHost([] {
        PseudoTerminal terminal;
        std::unique_ptr<pc::Line> line = LineWith(terminal.slave, CallerCharsetSetting::kAuto);
        OpenCom1(line.get());
        // The caller's terminal: answers the probe as a UTF-8 terminal does, typing a key
        // between the two answers.
        std::string probe;
        std::thread caller([&] {
            probe = PeerReads(terminal.master, kProbeSize);
            PeerWrites(terminal.master, "\x1b[4;9Rk\xC3");
            PeerWrites(terminal.master, "\xBC\x1b[4;10R");
        });
        uint64_t asked = NowMillis();
        pc::LineFindCharset(0);
        caller.join();
        EXPECT_LT(NowMillis() - asked, pc::host::CharsetProbe::kAnswerMillis);
        EXPECT_EQ(probe, kProbe);
        EXPECT_STREQ(pc::LineCharsetName(0), "UTF-8");
        EXPECT_EQ(DoorReceives(2), "k\x81");

        DoorSends("\xC9");
        std::string expected = "\x1b[4;9H \x1b[4;9H\u2554";
        EXPECT_EQ(PeerReads(terminal.master, expected.size()), expected);
        line->Release();
    });
}

TEST(LineCharset, AutoWithoutAnAnswerIsCodePage437AfterAShortWait) {
    RunOnHost([] {
        PseudoTerminal terminal;
        std::unique_ptr<pc::Line> line = LineWith(terminal.slave, CallerCharsetSetting::kAuto);
        OpenCom1(line.get());
        // Nothing may reach the caller before the probe: the door's first byte waits.
        DoorSends("\xC9");
        uint64_t asked = NowMillis();
        pc::LineFindCharset(0);
        uint64_t waited = NowMillis() - asked;
        EXPECT_GE(waited + 50, pc::host::CharsetProbe::kAnswerMillis);
        EXPECT_LT(waited, 3 * pc::host::CharsetProbe::kAnswerMillis);
        EXPECT_STREQ(pc::LineCharsetName(0), "CP437");
        std::string takenBack;
        for (int i = 0; i < 11; ++i) takenBack += "\b \b";
        std::string expected = kProbe + takenBack + "\xC9";
        EXPECT_EQ(PeerReads(terminal.master, expected.size()), expected);
        line->Release();
    });
}

}  // namespace
