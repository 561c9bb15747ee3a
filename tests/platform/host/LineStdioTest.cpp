// Standard input and output as the caller's line, as a BBS runs a door on pipes, a
// socket pair or a pseudo-terminal. Each scenario puts its own far end on fds 0 and 1.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>

#include <memory>
#include <thread>

#include "LineTestHelpers.h"
#include "platform/host/Host.h"

namespace {

using namespace linetest;

// Runs a door over descriptors 0 and 1, or over a pair named in an fd setting, and checks both
// what crosses the line and what state the descriptors are left in. A stdio scenario first puts
// its own pipe, pseudo-terminal or socket on 0 and 1, because the line takes whatever is there
// when it is opened as COM1. The door's side then sends and receives through the COM calls while
// the test works the far end, until a closed far end or Release ends the session. The final
// scenario has no usable input and expects the open to end the program.
std::unique_ptr<pc::Line> StdioLine() {
    std::string error;
    return std::unique_ptr<pc::Line>(pc::host::CreateLine("stdio", &error));
}

// O_NONBLOCK belongs to the open file description, so setting it through one descriptor changes
// every duplicate, the BBS's own included. A descriptor that is not open makes fcntl return -1,
// which has all bits set and so counts as non-blocking here.
bool NonBlocking(int fd) {
    return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

TEST(LineStdio, PipesCarryBothWaysAndEndOfInputIsCarrierLoss) {
    RunOnHost([] {
        int toDoor[2], fromDoor[2];
        ASSERT_EQ(pipe2(toDoor, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(fromDoor, O_CLOEXEC), 0);
        // dup2 clears close-on-exec on the copy, so 0 and 1 start out inheritable although pipe2
        // set the flag on the originals. The CloseOnExec checks below therefore see what opening
        // the line did.
        dup2(toDoor[0], STDIN_FILENO);
        dup2(fromDoor[1], STDOUT_FILENO);
        close(toDoor[0]);
        close(fromDoor[1]);

        std::unique_ptr<pc::Line> line = StdioLine();
        OpenCom1(line.get());
        DoorSends("hello\r\n");
        EXPECT_EQ(PeerReads(fromDoor[0], 7), "hello\r\n");
        ASSERT_TRUE(PeerWrites(toDoor[1], "abc"));
        EXPECT_EQ(DoorReceives(3), "abc");

        // Nothing the door starts inherits the caller, and the descriptions the BBS
        // shares stay blocking.
        EXPECT_TRUE(CloseOnExec(STDIN_FILENO));
        EXPECT_TRUE(CloseOnExec(STDOUT_FILENO));
        EXPECT_EQ(InheritableDescriptors(), "");
        EXPECT_FALSE(NonBlocking(STDIN_FILENO));
        EXPECT_FALSE(NonBlocking(STDOUT_FILENO));

        close(toDoor[1]);
        EXPECT_TRUE(DoorSeesCarrierLoss());
        // The output side still works: the loss-of-carrier message reaches the log.
        DoorSends("bye");
        EXPECT_EQ(PeerReads(fromDoor[0], 3), "bye");
        ComClose();
        line->Release();
    });
}

TEST(LineStdio, TwoPipesGivenAsFdInOutAreTheLineAndNothingWrittenComesBack) {
    RunOnHost([] {
        int toDoor[2], fromDoor[2];
        ASSERT_EQ(pipe2(toDoor, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(fromDoor, O_CLOEXEC), 0);
        // The door's reading end comes first and its writing end second, so descriptors 5 and 8
        // give "fd:5,8".
        std::string setting = "fd:" + std::to_string(toDoor[0]) + "," + std::to_string(fromDoor[1]);
        std::string error;
        std::unique_ptr<pc::Line> line(pc::host::CreateLine(setting, &error));
        ASSERT_NE(line, nullptr) << error;
        OpenCom1(line.get());
        DoorSends("box");
        EXPECT_EQ(PeerReads(fromDoor[0], 3), "box");
        // What the door wrote is not its caller's key.
        EXPECT_EQ(DoorReceives(1, 200), "");
        ASSERT_TRUE(PeerWrites(toDoor[1], "\r"));
        EXPECT_EQ(DoorReceives(1), "\r");
        EXPECT_EQ(InheritableDescriptors(), "");
        EXPECT_FALSE(NonBlocking(toDoor[0]));
        EXPECT_FALSE(NonBlocking(fromDoor[1]));

        close(toDoor[1]);
        EXPECT_TRUE(DoorSeesCarrierLoss());
        ComClose();
        line->Release();
        // Let go: the caller's side sees its end close once the inherited one is too.
        close(fromDoor[1]);
        char c;
        EXPECT_TRUE(WaitReady(fromDoor[0], POLLIN, NowMillis() + kWaitMillis));
        // A read of 0 is end of file, which a pipe gives only when no writing end is open any
        // more. A duplicate kept by the line after Release would stop this from happening.
        EXPECT_EQ(read(fromDoor[0], &c, 1), 0);
    });
}

TEST(LineStdio, APseudoTerminalRunsRawUntilReleaseAndHangsUpAsCarrierLoss) {
    RunOnHost([] {
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        grantpt(master);
        unlockpt(master);
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        termios before{};
        // Taken before the line is opened, as the mode that Release has to bring back. The slave
        // descriptor stays open so the same terminal can be asked again afterwards.
        tcgetattr(slave, &before);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);

        std::unique_ptr<pc::Line> line = StdioLine();
        OpenCom1(line.get());
        termios raw{};
        tcgetattr(slave, &raw);
        EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
        EXPECT_FALSE(raw.c_oflag & OPOST);
        ASSERT_TRUE(PeerWrites(master, "k"));
        EXPECT_EQ(DoorReceives(1), "k");
        DoorSends("\n");
        // With output processing on, a terminal that maps LF to CR LF would deliver "\r" as the
        // first byte here.
        EXPECT_EQ(PeerReads(master, 1), "\n");
        ComClose();
        line->Release();
        termios after{};
        tcgetattr(slave, &after);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
    });

    RunOnHost([] {
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master);
        unlockpt(master);
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        // Leaves only 0 and 1 on the slave, as a door started by a BBS would have it.
        close(slave);
        std::unique_ptr<pc::Line> line = StdioLine();
        OpenCom1(line.get());
        // Carrier has to be seen up first, or the loss after the master closes would prove
        // nothing.
        EXPECT_TRUE(ComCarrier());
        close(master);
        EXPECT_TRUE(DoorSeesCarrierLoss());
        // The caller is gone: sending does not hold the door up.
        uint64_t start = NowMillis();
        DoorSends(std::string(10000, 'x'));
        EXPECT_LT(NowMillis() - start, 5000u);
        line->Release();
    });
}

TEST(LineStdio, AMegabyteEachWayOverASocketPairArrivesWholeAndInOrder) {
    RunOnHost([] {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        // One end of the pair serves as both input and output, since a socket carries both
        // directions.
        dup2(pair[1], STDIN_FILENO);
        dup2(pair[1], STDOUT_FILENO);
        close(pair[1]);
        std::unique_ptr<pc::Line> line = StdioLine();
        SessionInfo.XonXoffEnabled = false;  // every byte value is data
        OpenCom1(line.get());
        const std::string out = Pattern(1 << 20, 4);
        const std::string in = Pattern(1 << 20, 5);

        std::string peerGot;
        // The far end reads on its own thread because a socket buffers far less than 1,048,576
        // bytes; without a reader the transfer would stall. peerGot belongs to that thread until
        // the join.
        std::thread peer([&] { peerGot = PeerReads(pair[0], out.size(), 30000); });
        DoorSends(out);
        peer.join();
        EXPECT_TRUE(peerGot == out) << "received " << peerGot.size() << " bytes";

        bool peerDone = false;
        // Here the roles swap: the far end writes from a thread while the door empties the line.
        // peerDone is a plain bool, so it may be read only after the join.
        std::thread sender([&] { peerDone = PeerSendsInBlocks(pair[0], pair[0], in); });
        std::string doorGot = DoorReceivesInBlocks(in.size());
        sender.join();
        EXPECT_TRUE(peerDone);
        EXPECT_TRUE(doorGot == in) << "received " << doorGot.size() << " bytes";
        line->Release();
    });
}

TEST(LineStdio, AClosedStandardInputIsReportedAndEndsTheProgram) {
    sim::Result r = RunOnHost([] {
        close(STDIN_FILENO);
        std::unique_ptr<pc::Line> line = StdioLine();
        // AttachLine counts ports from 0 and ComOpen from 1, so index 0 is COM1.
        pc::AttachLine(0, line.get());
        ComOpen(1);
        ADD_FAILURE() << "ComOpen returned";
    });
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.console,
              "\a\a\xFE ERROR: Unable to open COM1 line 'stdio': standard input: Bad file "
              "descriptor\r\n");
}

}  // namespace
