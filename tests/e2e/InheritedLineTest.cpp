// The real beckon on descriptors a BBS passes it: a pipe alone is no caller's line (it
// would read back what the door writes), two pipes given as fd:IN,OUT are one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/e2e/FaultDoor.h"
#include "tests/support/Clock.h"
#include "tests/support/EndToEnd.h"

namespace {

using testsupport::ChildOptions;
using testsupport::NowMs;
using testsupport::TempDir;
using testsupport::TerminalProgram;

constexpr int kWaitMs = 10000;

ChildOptions Door(const TempDir& dir, const std::string& setting) {
    ChildOptions o;
    o.program = BECKON_BIN;
    o.args = {"BECKON.CFG"};
    o.cwd = dir.Path();
    o.env["TERM"] = "xterm-256color";
    o.env["LANG"] = "C.UTF-8";
    for (int n = 1; n <= 4; ++n) o.env["DOORLIB_COM" + std::to_string(n)] = setting;
    o.unset = {"DOORLIB_CONSOLE", "COMSPEC", "LINES", "COLUMNS"};
    return o;
}

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (read >= 0) close(read);
        read = -1;
    }
    void CloseWrite() {
        if (write >= 0) close(write);
        write = -1;
    }
};

// Reads the door's output pipe and its screen until the caller has seen bytes, the pipe
// closed (bytes empty) or the time ran out.
bool CallerWaitsFor(TerminalProgram& door, int fromDoor, std::string& received,
                    const std::string& bytes, bool* closed) {
    int64_t deadline = NowMs() + kWaitMs;
    while (bytes.empty() ? !*closed : received.find(bytes) == std::string::npos) {
        if (NowMs() > deadline) return false;
        pollfd p{fromDoor, POLLIN, 0};
        if (!*closed && poll(&p, 1, 20) > 0) {
            char buffer[4096];
            ssize_t n = read(fromDoor, buffer, sizeof buffer);
            if (n > 0) {
                received.append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                *closed = true;
            }
        }
        door.Terminal().Pump(0);
        if (*closed && !bytes.empty()) return received.find(bytes) != std::string::npos;
    }
    return true;
}

TEST(InheritedLine, APipeAloneIsRefusedAsTheCallersLine) {
    // The caller's keys on a pipe, passed as if it were the caller's socket.
    TempDir dir;
    faults::CopyExample("gap", dir);
    Pipe keys;
    ChildOptions o = Door(dir, "fd:3");
    o.fds = {{3, keys.read}};
    TerminalProgram door(o);
    keys.CloseRead();

    ASSERT_TRUE(door.WaitForExit(kWaitMs)) << door.Screen().Text();
    EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
    door.Terminal().Settle(20, 1000);
    // The message is wider than the screen: its rows read as one.
    std::string shown;
    for (int row = 1; row <= 23; ++row) shown += door.Screen().RowCp437(row);
    EXPECT_NE(shown.find("ERROR: Unable to open COM1 line 'fd:3': a pipe carries one way "
                         "only; give both as fd:IN,OUT"),
              std::string::npos)
        << door.Screen().Text();
    // Nothing of the box was drawn: the door did not take its own output for a key.
    EXPECT_EQ(door.Terminal().Output().find("ENTER"), std::string::npos);
}

TEST(InheritedLine, TwoPipesGivenAsAPairCarryTheCallerBothWays) {
    for (bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp ? "hang-up" : "key");
        TempDir dir;
        faults::CopyExample("gap", dir);
        Pipe toDoor, fromDoor;
        ChildOptions o = Door(dir, "fd:3,4");
        o.fds = {{3, toDoor.read}, {4, fromDoor.write}};
        TerminalProgram door(o);
        toDoor.CloseRead();
        fromDoor.CloseWrite();

        std::string received;
        bool closed = false;
        ASSERT_TRUE(CallerWaitsFor(door, fromDoor.read, received, "< ENTER >", &closed))
            << door.Screen().Text() << received;
        if (hangUp) {
            toDoor.CloseWrite();
        } else {
            ASSERT_EQ(write(toDoor.write, "\r", 1), 1);
        }
        // The door lets its output pipe go, and the colour reset is the caller's last.
        ASSERT_TRUE(CallerWaitsFor(door, fromDoor.read, received, "", &closed))
            << door.Screen().Text();
        ASSERT_TRUE(door.WaitForExit(kWaitMs)) << door.Screen().Text();
        EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
        const std::string reset(faults::kColourReset);
        ASSERT_GE(received.size(), reset.size());
        EXPECT_EQ(received.substr(received.size() - reset.size()), reset);
        door.Terminal().Settle(20, 1000);
        EXPECT_EQ(door.Screen().Contains("Loss of Carrier Detected!"), hangUp)
            << door.Screen().Text();
    }
}

}  // namespace
