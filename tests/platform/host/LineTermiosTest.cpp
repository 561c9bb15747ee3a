// A pseudo-terminal's slave as the caller's line (as a serial device is driven), with the
// test holding the master side as the caller.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

#include <memory>
#include <thread>

#include "LineTestHelpers.h"
#include "platform/host/Host.h"
#include "platform/host/line/LineTermios.h"

namespace {

using namespace linetest;

// Owns the master descriptor of a new pseudo-terminal. Tests declare it before the line, so the
// line is destroyed first and the master is still there until then, unless the test hung up
// itself.
struct PseudoTerminal {
    int master = -1;
    std::string slavePath;

    PseudoTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // If a step fails, slavePath stays empty, which is how a caller can tell; a master already
        // opened is still closed by the destructor.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        // ptsname returns a buffer that its next call may overwrite, so the path is copied into
        // the string.
        slavePath = ptsname(master);
    }
    ~PseudoTerminal() { Hangup(); }
    // Closing the only master descriptor hangs up the slave, as a caller dropping the connection
    // would. Setting -1 makes a second call, such as the destructor's after a test hung up, do
    // nothing.
    void Hangup() {
        if (master >= 0) close(master);
        master = -1;
    }
};

// Reads the mode through a descriptor of its own: termios settings belong to the terminal, not to
// one open descriptor, so this sees what the line set. If the open fails, the result stays all
// zero.
termios ModeOf(const std::string& path) {
    termios mode{};
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    tcgetattr(fd, &mode);
    close(fd);
    return mode;
}

TEST(LineTermios, PseudoTerminalRunsRawBothWaysAndHangUpIsCarrierLoss) {
    RunOnHost([] {
        PseudoTerminal pty;
        ASSERT_FALSE(pty.slavePath.empty());
        std::string error;
        std::unique_ptr<pc::Line> line(pc::host::CreateLine(pty.slavePath, &error));
        ASSERT_NE(line, nullptr) << error;
        OpenCom1(line.get());
        EXPECT_TRUE(ComCarrier());
        EXPECT_EQ(InheritableDescriptors(), "");

        // No CR added to LF on the way out, no echo, no signal keys on the way in.
        DoorSends("A\nB");
        EXPECT_EQ(PeerReads(pty.master, 3), "A\nB");
        // In a terminal's usual mode 0x03 would raise an interrupt and CR would arrive as LF, so
        // getting these four bytes back unchanged shows both are off.
        ASSERT_TRUE(PeerWrites(pty.master, std::string("x\x03y\r", 4)));
        EXPECT_EQ(DoorReceives(4), std::string("x\x03y\r", 4));
        DoorSends("!");
        EXPECT_EQ(PeerReads(pty.master, 1), "!");

        // The port is still open here, so the loss has to be noticed from the line itself and not
        // from closing it.
        pty.Hangup();
        EXPECT_TRUE(DoorSeesCarrierLoss());
        ComClose();
        line->Release();
    });
}

TEST(LineTermios, ReleaseGivesTheTerminalItsModeBack) {
    RunOnHost([] {
        PseudoTerminal pty;
        termios before = ModeOf(pty.slavePath);
        // Echo must be on beforehand, or finding it off later would not show that the line changed
        // anything.
        ASSERT_TRUE(before.c_lflag & ECHO);
        std::string error;
        std::unique_ptr<pc::Line> line(pc::host::CreateLine(pty.slavePath, &error));
        OpenCom1(line.get(), 2400);
        termios raw = ModeOf(pty.slavePath);
        EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
        EXPECT_FALSE(raw.c_oflag & OPOST);
        ComClose();
        line->Release();
        termios after = ModeOf(pty.slavePath);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        // On Linux c_cflag also carries the speed code, so this covers the 2400 set on opening as
        // well as the framing.
        EXPECT_EQ(after.c_cflag, before.c_cflag);
    });
}

// The low two bits of lineControl give the data bits less five, 0x04 a second stop bit, 0x08
// parity and 0x10 even parity. So 0x1A is 2 + 0x08 + 0x10: seven bits, even, one stop. 28800 lies
// 9600 from both 19200 and 38400, and the faster is taken.
TEST(LineTermios, DivisorAndLineControlBecomeSpeedAndFraming) {
    struct Case {
        unsigned rate;
        uint8_t lineControl;
        speed_t speed;
        tcflag_t size;
        bool parityOn, odd, twoStops;
    };
    const Case cases[] = {
        {2400, 0x03, B2400, CS8, false, false, false},
        {19200, 0x1A, B19200, CS7, true, false, false},  // 7E1
        {38400, 0x0E, B38400, CS7, true, true, true},    // 7O2
        {115200, 0x04, B115200, CS5, false, false, true},
        // No termios code for 28800 or 14400: the nearest, the faster one when halfway.
        {28800, 0x03, B38400, CS8, false, false, false},
        {14400, 0x03, B19200, CS8, false, false, false},
        {300, 0x03, B300, CS8, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        termios mode{};
        // Has to come before the flags below are set, since cfmakeraw itself clears PARENB and
        // selects CS8.
        cfmakeraw(&mode);
        mode.c_cflag |= PARENB | PARODD | CSTOPB;  // whatever was there before goes
        pc::host::ApplySpeedAndFraming(&mode, c.rate, c.lineControl);
        EXPECT_EQ(cfgetospeed(&mode), c.speed);
        // The size is a field of several bits and CS5 is zero on Linux, so the whole field is
        // compared instead of testing one flag.
        EXPECT_EQ(mode.c_cflag & CSIZE, c.size);
        EXPECT_EQ((mode.c_cflag & PARENB) != 0, c.parityOn);
        EXPECT_EQ((mode.c_cflag & PARODD) != 0, c.odd);
        EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, c.twoStops);
    }
}

TEST(LineTermios, TheRateReachesTheDevice) {
    // A pseudo-terminal keeps the speed (it forces 8 bits without parity itself).
    RunOnHost([] {
        PseudoTerminal pty;
        std::string error;
        std::unique_ptr<pc::Line> line(pc::host::CreateLine(pty.slavePath, &error));
        OpenCom1(line.get(), 2400);
        termios slow = ModeOf(pty.slavePath);
        EXPECT_EQ(cfgetospeed(&slow), B2400);
        // The port is already open, so the new speed must reach the device without reopening. Of
        // the framing, only the second stop bit can be checked on a pseudo-terminal.
        ComConfigure(57600, 8, 0, 2);
        termios mode = ModeOf(pty.slavePath);
        EXPECT_EQ(cfgetospeed(&mode), B57600);
        EXPECT_TRUE(mode.c_cflag & CSTOPB);
        line->Release();
    });
}

TEST(LineTermios, AMegabyteEachWayArrivesWholeAndInOrder) {
    RunOnHost([] {
        PseudoTerminal pty;
        std::string error;
        std::unique_ptr<pc::Line> line(pc::host::CreateLine(pty.slavePath, &error));
        SessionInfo.XonXoffEnabled = false;  // every byte value is data
        OpenCom1(line.get());
        const std::string out = Pattern(1 << 20, 1);
        const std::string in = Pattern(1 << 20, 2);

        std::string peerGot;
        // The far end must read while the door sends: a terminal buffers far less than a megabyte.
        // peerGot is looked at only after the join, so the two threads never touch it at once.
        std::thread peer([&] { peerGot = PeerReads(pty.master, out.size(), 30000); });
        DoorSends(out);
        peer.join();
        EXPECT_TRUE(peerGot == out) << "received " << peerGot.size() << " bytes";

        bool peerDone = false;
        // Here the roles swap: the far end writes from its own thread while the door reads, and
        // peerDone is read only after the join.
        std::thread sender([&] { peerDone = PeerSendsInBlocks(pty.master, pty.master, in); });
        std::string doorGot = DoorReceivesInBlocks(in.size());
        sender.join();
        EXPECT_TRUE(peerDone);
        EXPECT_TRUE(doorGot == in) << "received " << doorGot.size() << " bytes";
        line->Release();
    });
}

TEST(LineTermios, ReleaseLetsQueuedOutputReachTheCaller) {
    RunOnHost([] {
        PseudoTerminal pty;
        std::string error;
        std::unique_ptr<pc::Line> line(pc::host::CreateLine(pty.slavePath, &error));
        OpenCom1(line.get());
        const std::string out = Pattern(3000, 3);
        std::string peerGot;
        std::thread peer([&] { peerGot = PeerReads(pty.master, out.size()); });
        DoorSends(out);
        // Closing follows the send directly, so bytes may still be queued; the comparison below
        // fails if any of the 3000 is dropped.
        ComClose();
        line->Release();
        peer.join();
        EXPECT_TRUE(peerGot == out) << "received " << peerGot.size() << " bytes";
    });
}

TEST(LineTermios, ADeviceThatCannotBeOpenedIsReportedAndEndsTheProgram) {
    struct Case {
        std::string path;
        std::string reason;
    };
    // The first path fails to open at all; the second opens but is no terminal, so it reaches the
    // check of the device's kind.
    const Case cases[] = {
        {"/nonexistent/ttyS9", "No such file or directory"},
        {"/dev/null", "Not a serial device or terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        sim::Result r = RunOnHost([&] {
            // The report shows that the program ended through the exit chain, not by stopping on
            // the spot.
            pc::DosSetExitHandler([] { sim::Report("exit handler", "ran"); });
            std::string error;
            pc::Line* line = pc::host::CreateLine(c.path, &error);
            pc::AttachLine(1, line);
            ComOpen(2);
            ADD_FAILURE() << "ComOpen returned";
        });
        EXPECT_TRUE(r.halted);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.Value("exit handler"), "ran");
        // The whole console is compared, so nothing else may be printed. The space after \xFE also
        // ends the hex escape, which would otherwise take in the E of ERROR.
        EXPECT_EQ(r.console, "\a\a\xFE ERROR: Unable to open COM2 line '" + c.path +
                                 "': " + c.reason + "\r\n");
    }
}

}  // namespace
