// Which line stands behind each COM port: the sysop's setting, a connection the BBS passed,
// the default device.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "LineTestHelpers.h"
#include "platform/host/line/HostLineWiring.h"
#include "platform/host/line/LineFactory.h"

namespace {

using pc::host::HostLineWiring;
using Settings = std::array<std::optional<std::string>, 4>;

struct Attached {
    int port;
    std::string setting;
};

TEST(HostLineWiring, APassedConnectionTakesOnlyAPortTheSysopLeftAlone) {
    std::vector<Attached> attached;
    Settings settings = {std::nullopt, std::string("/dev/ttyUSB0"), std::string(""), std::nullopt};
    HostLineWiring wiring(settings,
                          [&](int port, pc::Line* line, const std::string& setting) {
                              EXPECT_NE(line, nullptr);
                              delete line;
                              attached.push_back({port, setting});
                          },
                          {7});
    EXPECT_EQ(wiring.Setting(0), "/dev/ttyS0");
    EXPECT_EQ(wiring.Source(0), "default");
    EXPECT_EQ(wiring.Setting(2), "");  // set but empty: the sysop's, refused at open
    EXPECT_EQ(wiring.Source(2), "DOORLIB_COM3");

    EXPECT_TRUE(wiring.Wire(0, pc::PassedLine{pc::PassedLineKind::kSocket, 7}));
    EXPECT_TRUE(wiring.Wire(3, pc::PassedLine{pc::PassedLineKind::kStandardIo, 0}));
    EXPECT_FALSE(wiring.Wire(1, pc::PassedLine{pc::PassedLineKind::kTerminal, 5}));
    EXPECT_FALSE(wiring.Wire(2, pc::PassedLine{pc::PassedLineKind::kSocket, 5}));
    ASSERT_EQ(attached.size(), 2u);
    EXPECT_EQ(attached[0].port, 0);
    EXPECT_EQ(attached[0].setting, "fd:7");
    EXPECT_EQ(attached[1].setting, "stdio");
    EXPECT_EQ(wiring.Setting(0), "fd:7");
    EXPECT_EQ(wiring.Source(0), "passed by the BBS");
    EXPECT_EQ(wiring.Setting(1), "/dev/ttyUSB0");
    EXPECT_EQ(wiring.Source(1), "DOORLIB_COM2");
}

// Under a BBS's forkpty the terminal on standard I/O is the caller's: it goes behind a port
// the sysop left alone, and only there; elsewhere no terminal is anyone's but the sysop's.
TEST(HostLineWiring, TheCallersTerminalTakesOnlyAPortTheSysopLeftAlone) {
    Settings settings = {std::nullopt, std::string("/dev/ttyUSB0"), std::nullopt, std::nullopt};
    for (bool callersTerminal : {false, true}) {
        SCOPED_TRACE(callersTerminal ? "a caller's terminal" : "the sysop's terminal");
        std::vector<Attached> attached;
        HostLineWiring wiring(
            settings,
            [&](int port, pc::Line* line, const std::string& setting) {
                delete line;
                attached.push_back({port, setting});
            },
            {}, callersTerminal);
        EXPECT_EQ(wiring.WireCallersTerminal(0), callersTerminal);
        EXPECT_FALSE(wiring.WireCallersTerminal(1));
        EXPECT_EQ(wiring.Setting(1), "/dev/ttyUSB0");
        EXPECT_EQ(wiring.Source(1), "DOORLIB_COM2");
        if (callersTerminal) {
            ASSERT_EQ(attached.size(), 1u);
            EXPECT_EQ(attached[0].port, 0);
            EXPECT_EQ(attached[0].setting, "stdio");
            EXPECT_EQ(wiring.Setting(0), "stdio");
            EXPECT_EQ(wiring.Source(0), "the BBS's terminal");
            EXPECT_TRUE(wiring.Held(0));
        } else {
            EXPECT_TRUE(attached.empty());
            EXPECT_EQ(wiring.Setting(0), "/dev/ttyS0");
            EXPECT_EQ(wiring.Source(0), "default");
        }
    }
}

// The drop file's number may be one the door opened for itself: only a descriptor the door
// inherited is taken for the caller's, whatever it is.
TEST(HostLineWiring, OnlyAnInheritedDescriptorIsTheCallers) {
    sim::Result r = linetest::RunOnHost([] {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::unique_ptr<pc::Line> line;
        HostLineWiring wiring(Settings{},
                              [&](int, pc::Line* built, const std::string&) { line.reset(built); },
                              {pair[0]});
        ASSERT_TRUE(wiring.Wire(0, pc::PassedLine{pc::PassedLineKind::kSocket, pair[1]}));
        linetest::OpenCom1(line.get());
        ADD_FAILURE() << "a socket the door made itself was taken for the caller's";
    });
    EXPECT_TRUE(r.halted) << r.failure;
    EXPECT_NE(r.console.find("': Bad file descriptor"), std::string::npos) << r.console;
}

TEST(HostLineWiring, ASysopsLineReachesACallerByItsForm) {
    const struct {
        std::optional<std::string> setting;
        bool reaches;
    } cases[] = {
        {std::string("stdio"), true},
        {std::string("fd:3"), true},
        {std::string("fd:3,4"), true},
        {std::string("fd:3,telnet"), true},
        {std::string("listen::2323,telnet"), true},
        // Written wrong, still meant for a caller: the port opens and says what is wrong.
        {std::string("stdio,telnet"), true},
        {std::string("fd:0,1,telnet"), true},
        {std::string("fd:"), true},
        {std::string("listen:host:99999"), true},
        {std::string("/dev/ttyS0"), false},
        {std::string("/dev/ttyS0,telnet"), false},
        {std::string("bogus"), false},
        {std::string(",telnet"), false},
        {std::string("/dev/pts/4"), false},
        {std::string(""), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(unset)"));
        HostLineWiring wiring(Settings{c.setting, {}, {}, {}}, nullptr, {});
        EXPECT_EQ(wiring.ReachesCaller(0), c.reaches);
    }
}

// The sysop's fd:N names a descriptor the BBS passed, or none: a number the program did not
// inherit may be its own log or watch socket, refused as a passed handle is, in the words
// the line gives for a descriptor that is not open.
TEST(HostLineWiring, ASysopsDescriptorMustBeOneTheProgramInherited) {
    const struct {
        const char* setting;
        std::set<int> inherited;
        const char* refused;  // "" held
    } cases[] = {
        {"fd:7", {7}, ""},
        {"fd:7", {}, "Bad file descriptor"},
        {"fd:7,telnet", {6, 8}, "Bad file descriptor"},
        {"fd:7,8", {7, 8}, ""},
        {"fd:7,8", {8}, "input descriptor 7: Bad file descriptor"},
        {"fd:7,8", {7}, "output descriptor 8: Bad file descriptor"},
        {"fd:0,1", {0}, "standard output: Bad file descriptor"},
        {"stdio", {0, 1}, ""},
        {"stdio", {1}, "standard input: Bad file descriptor"},
        {"/dev/ttyS0", {}, ""},
        {"listen::0", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        HostLineWiring wiring(Settings{std::string(c.setting), {}, {}, {}}, nullptr, c.inherited);
        std::unique_ptr<pc::Line> line(wiring.BuildLine(0));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(wiring.Held(0), *c.refused == '\0');
        if (*c.refused == '\0') continue;
        std::string reason;
        EXPECT_FALSE(line->WouldOpen(&reason));
        EXPECT_EQ(reason, c.refused);
    }
    // A value the reading refuses is refused in its words, whatever was inherited.
    HostLineWiring wiring(Settings{std::string("fd:7,bogus"), {}, {}, {}}, nullptr, {});
    std::unique_ptr<pc::Line> line(wiring.BuildLine(0));
    std::string reason;
    EXPECT_FALSE(line->WouldOpen(&reason));
    EXPECT_EQ(reason, "unknown option 'bogus' (only telnet is known)");
}

}  // namespace
