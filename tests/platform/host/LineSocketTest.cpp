// Sockets as the caller's line: a descriptor the BBS passes (fd:N) and one caller taken on
// a TCP port (listen:HOST:PORT), with the test as the far end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>

#include <memory>
#include <thread>

#include "LineTestHelpers.h"
#include "platform/Dos.h"
#include "platform/host/Host.h"
#include "platform/host/line/LineFactory.h"
#include "platform/host/line/LineSocket.h"
#include "platform/host/line/TelnetFilter.h"
#include "platform/host/process/Signals.h"

namespace {

using namespace linetest;
using pc::host::TelnetFilter;

std::unique_ptr<pc::Line> Line(const std::string& setting) {
    std::string error;
    pc::Line* line = pc::host::CreateLine(setting, &error);
    EXPECT_NE(line, nullptr) << error;
    return std::unique_ptr<pc::Line>(line);
}

// Where a listening line takes its caller, once it does.
std::string WaitListening(pc::host::LineSocket* line) {
    uint64_t deadline = NowMillis() + kWaitMillis;
    std::string where;
    while ((where = line->ListeningAt()).empty() && NowMillis() < deadline)
        std::this_thread::yield();
    return where;
}

int ConnectTo(const std::string& where) {
    size_t colon = where.rfind(':');
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(where.substr(colon + 1))));
    inet_pton(AF_INET, where.substr(0, colon).c_str(), &address.sin_addr);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The far end connects from a thread of its own while the door waits in ComOpen.
struct TcpCaller {
    int fd = -1;
    std::thread thread;
    void ConnectWhenListening(pc::host::LineSocket* line) {
        thread = std::thread([this, line] { fd = ConnectTo(WaitListening(line)); });
    }
    void Joined() {
        if (thread.joinable()) thread.join();
    }
    ~TcpCaller() {
        Joined();
        if (fd >= 0) close(fd);
    }
};

TEST(LineSocket, AnInheritedSocketCarriesBothWaysAndItsCloseIsCarrierLoss) {
    RunOnHost([] {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::unique_ptr<pc::Line> line = Line("fd:" + std::to_string(pair[1]));
        OpenCom1(line.get());
        EXPECT_TRUE(CloseOnExec(pair[1]));
        DoorSends("hi\x80");
        EXPECT_EQ(PeerReads(pair[0], 3), "hi\x80");
        ASSERT_TRUE(PeerWrites(pair[0], "\x80\rx"));
        EXPECT_EQ(DoorReceives(3), "\x80\rx");
        close(pair[0]);
        EXPECT_TRUE(DoorSeesCarrierLoss());
        line->Release();
    });
}

// A BBS passes a socket it has negotiated telnet on already, or a raw stream: the door
// offers nothing, answers what the client asks, takes commands out, folds ENTER, and
// doubles 0xFF only once the peer has shown it speaks telnet with a whole command.
TEST(LineSocket, APassedSocketSpeaksTelnetOnlyAsFarAsThePeerDoes) {
    RunOnHost([] {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::unique_ptr<pc::Line> line = Line("fd:" + std::to_string(pair[1]));
        OpenCom1(line.get());
        // Raw until then: no offer of the door's own comes first, 0xFF goes as it is.
        DoorSends("A\xFF");
        EXPECT_EQ(PeerReads(pair[0], 2), "A\xFF");
        ASSERT_TRUE(PeerWrites(pair[0], "x\r\ny\r"));
        ASSERT_TRUE(PeerWrites(pair[0], std::string("\0z", 2)));
        EXPECT_EQ(DoorReceives(5), "x\ry\rz");
        // A raw caller's 0xFF, before a key, before another 0xFF, or alone: the last comes
        // once nothing more has come to make it a command.
        ASSERT_TRUE(PeerWrites(pair[0], "\xFFq\xFF\xFF"));
        EXPECT_EQ(DoorReceives(4), "\xFFq\xFF\xFF");
        ASSERT_TRUE(PeerWrites(pair[0], "\xFF"));
        uint64_t sent = NowMillis();
        EXPECT_EQ(DoorReceives(1), "\xFF");
        EXPECT_GE(NowMillis() - sent, static_cast<uint64_t>(TelnetFilter::kUnprovenMillis) - 1);
        DoorSends("\xFF");
        EXPECT_EQ(PeerReads(pair[0], 1), "\xFF");
        // The client asks; the door answers, and from now on doubles 0xFF.
        ASSERT_TRUE(PeerWrites(pair[0], "\xFF\xFD\x03"));  // DO SGA
        EXPECT_EQ(PeerReads(pair[0], 3), "\xFF\xFB\x03");  // WILL SGA
        DoorSends("\xFF");
        EXPECT_EQ(PeerReads(pair[0], 2), "\xFF\xFF");
        ASSERT_TRUE(PeerWrites(pair[0], "\xFF\xFF\xFF\xF6q"));  // 0xFF, AYT, q
        EXPECT_EQ(DoorReceives(2), "\xFFq");
        close(pair[0]);
        EXPECT_TRUE(DoorSeesCarrierLoss());
        line->Release();
    });
}

// What the door said before the peer showed telnet and the wire had not taken yet goes with
// 0xFF doubled, as everything after it; the answer that showed it follows it.
TEST(LineSocket, OutputStillOnItsWayWhenThePeerShowsTelnetGoesWithFFhDoubled) {
    RunOnHost([] {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::unique_ptr<pc::Line> line = Line("fd:" + std::to_string(pair[1]));
        OpenCom1(line.get());
        // A caller who reads nothing yet: the socket fills, and the door's words wait.
        size_t filled = 0;
        const std::string filler(4096, 'z');
        for (size_t size = filler.size(); size > 0; size /= 2) {
            ssize_t n;
            while ((n = send(pair[1], filler.data(), size, MSG_DONTWAIT)) > 0)
                filled += static_cast<size_t>(n);
        }
        ASSERT_GT(filled, 0u);
        std::string words;
        for (int i = 0; i < 40; ++i)
            words +=
                "\xFF"
                "a";
        DoorSends(words);
        ASSERT_TRUE(PeerWrites(pair[0], "\xFF\xFD\x03k"));  // DO SGA, and a key
        EXPECT_EQ(DoorReceives(1), "k");

        std::string escaped;
        for (int i = 0; i < 40; ++i)
            escaped +=
                "\xFF\xFF"
                "a";
        const std::string answer = "\xFF\xFB\x03";  // WILL SGA
        std::string got = PeerReads(pair[0], filled + escaped.size() + answer.size());
        ASSERT_EQ(got.substr(0, filled), std::string(filled, 'z'));
        got.erase(0, filled);
        size_t at = got.find(answer);
        ASSERT_NE(at, std::string::npos) << testing::PrintToString(got);
        got.erase(at, answer.size());
        EXPECT_EQ(got, escaped);
        line->Release();
    });
}

// A handle the drop file names must be the kind it says, never some other open file.
TEST(LineSocket, APassedHandleOfAnotherKindIsRefused) {
    const struct {
        const char* what;
        pc::PassedLineKind kind;
        const char* reason;
    } cases[] = {
        {"socket on a pipe", pc::PassedLineKind::kSocket, "not a socket"},
        {"terminal on a socket", pc::PassedLineKind::kTerminal, "not a serial device or terminal"},
        {"socket not open", pc::PassedLineKind::kSocket, "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = RunOnHost([&c] {
            int fds[2] = {-1, -1};
            if (c.kind == pc::PassedLineKind::kSocket && c.reason[0] == 'n') {
                ASSERT_EQ(pipe(fds), 0);
            } else if (c.kind == pc::PassedLineKind::kTerminal) {
                ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
            } else {
                fds[0] = 250;  // nothing open there
            }
            std::string setting;
            std::unique_ptr<pc::Line> line(
                pc::host::CreatePassedLine(pc::PassedLine{c.kind, fds[0]}, &setting));
            EXPECT_EQ(setting, "fd:" + std::to_string(fds[0]));
            OpenCom1(line.get());
            ADD_FAILURE() << "opened";
        });
        EXPECT_TRUE(r.halted) << r.failure;
        EXPECT_NE(r.console.find("Unable to open COM1 line 'fd:"), std::string::npos) << r.console;
        EXPECT_NE(r.console.find(std::string("': ") + c.reason), std::string::npos) << r.console;
    }
}

TEST(LineSocket, AnInheritedTerminalRunsRawUntilRelease) {
    RunOnHost([] {
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        grantpt(master);
        unlockpt(master);
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        termios before{};
        tcgetattr(slave, &before);
        std::unique_ptr<pc::Line> line = Line("fd:" + std::to_string(slave));
        OpenCom1(line.get());
        EXPECT_EQ(InheritableDescriptors(), "");
        termios raw{};
        tcgetattr(slave, &raw);
        EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
        ASSERT_TRUE(PeerWrites(master, "q"));
        EXPECT_EQ(DoorReceives(1), "q");
        ComClose();
        line->Release();
        termios after{};
        tcgetattr(slave, &after);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
    });
}

TEST(LineSocket, TheBbsKeepsItsSocketAfterTheDoorLetsGo) {
    RunOnHost([] {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::unique_ptr<pc::Line> line = Line("fd:" + std::to_string(pair[1]));
        OpenCom1(line.get());
        DoorSends("door");
        ComClose();
        line->Release();
        EXPECT_EQ(PeerReads(pair[0], 4), "door");
        // Not shut down behind the BBS's back: its copy still talks to the caller.
        ASSERT_TRUE(PeerWrites(pair[1], "bbs"));
        EXPECT_EQ(PeerReads(pair[0], 3), "bbs");
        ASSERT_TRUE(PeerWrites(pair[0], "caller"));
        EXPECT_EQ(PeerReads(pair[1], 6), "caller");
    });
}

TEST(LineSocket, AListenerTakesOneCallerOnLoopbackAndHangUpIsCarrierLoss) {
    RunOnHost([] {
        std::unique_ptr<pc::Line> line = Line("listen:127.0.0.1:0");
        auto* socketLine = static_cast<pc::host::LineSocket*>(line.get());
        TcpCaller caller;
        caller.ConnectWhenListening(socketLine);
        OpenCom1(line.get());  // returns once the caller is connected
        caller.Joined();
        ASSERT_GE(caller.fd, 0);
        EXPECT_NE(sim::ScreenRow(1).find("Waiting for a caller on 127.0.0.1:"), std::string::npos);
        EXPECT_EQ(InheritableDescriptors(), "");

        // One caller only: the port is closed once it is taken.
        EXPECT_EQ(ConnectTo(socketLine->ListeningAt()), -1);

        DoorSends("welcome");
        EXPECT_EQ(PeerReads(caller.fd, 7), "welcome");
        ASSERT_TRUE(PeerWrites(caller.fd, "\r"));
        EXPECT_EQ(DoorReceives(1), "\r");
        close(caller.fd);
        caller.fd = -1;
        EXPECT_TRUE(DoorSeesCarrierLoss());
        line->Release();
    });
}

TEST(LineSocket, ReleaseSendsEverythingQueuedThenEndsTheConnection) {
    RunOnHost([] {
        std::unique_ptr<pc::Line> line = Line("listen::0");
        TcpCaller caller;
        caller.ConnectWhenListening(static_cast<pc::host::LineSocket*>(line.get()));
        OpenCom1(line.get());
        caller.Joined();
        // Unread input at the door's end must not reset the connection under its output.
        ASSERT_TRUE(PeerWrites(caller.fd, "typed ahead"));
        const std::string out = Pattern(3000, 6);
        std::string peerGot;
        std::thread peer([&] { peerGot = PeerReads(caller.fd, 0); });
        DoorSends(out);
        ComClose();
        line->Release();
        peer.join();
        EXPECT_TRUE(peerGot == out) << "received " << peerGot.size() << " bytes";
    });
}

// A packet socket keeps each write apart, so the far end sees how the answer was written:
// its first burst at once, while the door goes on (the caller sees it answer without
// waiting for the rest), and all the rest in one write when the door waits, however many
// bursts the UART sent it in.
TEST(LineSocket, AnAnswerStartsAtOnceAndTheRestGoesInOneWriteWhenTheDoorWaits) {
    RunOnHost([] {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        std::unique_ptr<pc::Line> line = Line("fd:" + std::to_string(pair[1]));
        OpenCom1(line.get());
        const std::string answer =
            "\x1B[0;37;40m\r\n\x1B[0;1;37;40m\x1B[0;37;40m\r\n\x1B[2J\x1B[H\x1B[0;37;40m";
        auto record = [&] {
            char bytes[4096];
            ssize_t got = recv(pair[0], bytes, sizeof bytes, MSG_DONTWAIT);
            return std::string(bytes, static_cast<size_t>(std::max<ssize_t>(got, 0)));
        };
        for (int i = 0; i < 3; ++i) {
            ComSendBytes(reinterpret_cast<const uint8_t*>(answer.data()),
                         static_cast<int16_t>(answer.size()));
            EXPECT_EQ(record(), answer.substr(0, 16));
            EXPECT_EQ(record(), "") << "the rest waits for the door to wait";
            pc::FlushAllLines();
            EXPECT_EQ(record(), answer.substr(16));
        }
        ComClose();
        line->Release();
        close(pair[0]);
    });
}

TEST(LineSocket, ReleaseGivesUpOnACallerWhoDoesNotReadWithinItsTime) {
    RunOnHost([] {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::unique_ptr<pc::Line> line = Line("fd:" + std::to_string(pair[1]));
        OpenCom1(line.get());
        // Fill the socket and the queue behind it; the far end never reads. The queue is
        // full for good once the door has waited long enough for the line to empty it (a
        // door's waits serve its line) and it did not.
        for (int i = 0; i < 100000000; ++i) {
            if (!line->TransmitRoom()) {
                uint64_t since = NowMillis();
                while (!line->TransmitRoom() && NowMillis() - since < 300) pc::DosDelay(1);
                if (!line->TransmitRoom()) break;
            }
            ComSendByte('z');
        }
        ASSERT_FALSE(line->TransmitRoom());
        uint64_t start = NowMillis();
        line->Release();
        uint64_t took = NowMillis() - start;
        EXPECT_GE(took, 1500u);
        EXPECT_LT(took, 4000u);
    });
}

TEST(LineSocket, AMegabyteEachWayOverTcpArrivesWholeAndInOrder) {
    RunOnHost([] {
        std::unique_ptr<pc::Line> line = Line("listen:127.0.0.1:0");
        TcpCaller caller;
        caller.ConnectWhenListening(static_cast<pc::host::LineSocket*>(line.get()));
        SessionInfo.XonXoffEnabled = false;  // every byte value is data
        OpenCom1(line.get());
        caller.Joined();
        const std::string out = Pattern(1 << 20, 7);
        const std::string in = Pattern(1 << 20, 8);

        std::string peerGot;
        std::thread peer([&] { peerGot = PeerReads(caller.fd, out.size(), 30000); });
        DoorSends(out);
        peer.join();
        EXPECT_TRUE(peerGot == out) << "received " << peerGot.size() << " bytes";

        bool peerDone = false;
        std::thread sender([&] { peerDone = PeerSendsInBlocks(caller.fd, caller.fd, in); });
        std::string doorGot = DoorReceivesInBlocks(in.size());
        sender.join();
        EXPECT_TRUE(peerDone);
        EXPECT_TRUE(doorGot == in) << "received " << doorGot.size() << " bytes";
        line->Release();
    });
}

TEST(LineSocket, ATerminateSignalEndsTheWaitForACallerThroughTheExitChain) {
    sim::Result r = RunOnHost([] {
        pc::host::InstallSignalHandling(LoopInUse());
        pc::DosSetExitHandler([] { sim::Report("exit handler", "ran"); });
        std::unique_ptr<pc::Line> line = Line("listen:127.0.0.1:0");
        auto* socketLine = static_cast<pc::host::LineSocket*>(line.get());
        std::thread signaller([socketLine] {
            if (!WaitListening(socketLine).empty()) kill(getpid(), SIGTERM);
        });
        signaller.detach();
        OpenCom1(line.release());
        ADD_FAILURE() << "ComOpen returned";
    });
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.Value("exit handler"), "ran");
}

TEST(LineSocket, DescriptorsAndAddressesThatCannotBeUsedAreReported) {
    // A port already taken.
    int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof address;
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    std::string busy = "listen:127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    struct Case {
        std::string setting;
        std::string reason;
    };
    const Case cases[] = {
        {"fd:999", "Bad file descriptor"},
        {busy, "Address already in use"},
        {"listen:192.0.2.1:2323", "Cannot assign requested address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        sim::Result r = RunOnHost([&] {
            pc::AttachLine(2, Line(c.setting).release());
            ComOpen(3);
            ADD_FAILURE() << "ComOpen returned";
        });
        EXPECT_TRUE(r.halted);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.console, "\a\a\xFE ERROR: Unable to open COM3 line '" + c.setting +
                                 "': " + c.reason + "\r\n");
    }
    close(taken);
}

}  // namespace
