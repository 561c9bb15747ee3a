// Telnet on a caller's socket end to end: libtelnet as the client on a socket the BBS
// passes, and Debian's telnet client in tmux on a listening port.
#include <gtest/gtest.h>
#include <libtelnet.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "LineTestHelpers.h"
#include "platform/host/Host.h"
#include "platform/host/line/LineSocket.h"
#include "tests/support/Tmux.h"

namespace {

using namespace linetest;

// A telnet client as terminal programs are: happy to let the server echo, character at a
// time, binary both ways, and offering linemode, which the door must refuse.
class TelnetClient {
  public:
    explicit TelnetClient(int fd) : fd_(fd) {
        static const telnet_telopt_t options[] = {
            {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
            {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
            {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
            {TELNET_TELOPT_LINEMODE, TELNET_WILL, TELNET_DONT},
            {-1, 0, 0},
        };
        telnet_ = telnet_init(options, &TelnetClient::OnEvent, 0, this);
    }
    ~TelnetClient() { telnet_free(telnet_); }

    void Negotiate(unsigned char command, unsigned char option) {
        telnet_negotiate(telnet_, command, option);
    }
    bool Send(const std::string& data) {
        telnet_send(telnet_, data.data(), data.size());
        return writeOk_;
    }
    // Decoded data, once count bytes of it came (fewer after the time-out).
    std::string Receive(size_t count, int timeoutMillis = kWaitMillis) {
        uint64_t deadline = NowMillis() + static_cast<uint64_t>(timeoutMillis);
        while (data_.size() < count && WaitReady(fd_, POLLIN, deadline)) {
            if (!ReadSome()) break;
        }
        std::string got = data_.substr(0, std::min(count, data_.size()));
        data_.erase(0, got.size());
        return got;
    }
    // Reads until the wire has carried bytes (fewer after the time-out).
    bool WireContains(const std::string& bytes, int timeoutMillis = kWaitMillis) {
        uint64_t deadline = NowMillis() + static_cast<uint64_t>(timeoutMillis);
        while (wire_.find(bytes) == std::string::npos) {
            if (!WaitReady(fd_, POLLIN, deadline) || !ReadSome()) return false;
        }
        return true;
    }
    const std::string& Wire() const { return wire_; }

  private:
    bool ReadSome() {
        char chunk[65536];
        ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n <= 0) return n < 0 && errno == EINTR;
        wire_.append(chunk, static_cast<size_t>(n));
        telnet_recv(telnet_, chunk, static_cast<size_t>(n));
        return true;
    }
    static void OnEvent(telnet_t*, telnet_event_t* event, void* self) {
        auto* client = static_cast<TelnetClient*>(self);
        if (event->type == TELNET_EV_DATA) {
            client->data_.append(event->data.buffer, event->data.size);
        } else if (event->type == TELNET_EV_SEND) {
            std::string bytes(event->data.buffer, event->data.size);
            client->writeOk_ = client->writeOk_ && PeerWrites(client->fd_, bytes);
        }
    }

    int fd_;
    telnet_t* telnet_;
    std::string data_;
    std::string wire_;
    bool writeOk_ = true;
};

std::unique_ptr<pc::Line> TelnetOnDescriptor(int fd) {
    std::string error;
    pc::Line* line = pc::host::CreateLine("fd:" + std::to_string(fd) + ",telnet", &error);
    EXPECT_NE(line, nullptr) << error;
    return std::unique_ptr<pc::Line>(line);
}

TEST(TelnetSession, NegotiatesCharacterModeAndBinaryRefusesLinemodeAndCarriesEveryByte) {
    RunOnHost([] {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        std::unique_ptr<pc::Line> line = TelnetOnDescriptor(pair[1]);
        OpenCom1(line.get());
        TelnetClient client(pair[0]);

        ASSERT_TRUE(client.WireContains(std::string("\xFF\xFD\x00", 3)));
        EXPECT_EQ(client.Wire().substr(0, 15),
                  std::string("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00", 15));
        client.Negotiate(TELNET_WILL, TELNET_TELOPT_LINEMODE);
        EXPECT_TRUE(client.WireContains("\xFF\xFE\x22"));  // DONT LINEMODE

        // ENTER as a client sends it is one CR; a doubled FFh is one byte.
        ASSERT_TRUE(client.Send("key\r\n"));
        ASSERT_TRUE(client.Send(std::string("\r\0", 2)));
        ASSERT_TRUE(client.Send("\xFFz"));
        EXPECT_EQ(DoorReceives(7), "key\r\r\xFFz");

        DoorSends("\xFF\xFE");
        EXPECT_EQ(client.Receive(2), "\xFF\xFE");
        EXPECT_NE(client.Wire().find("\xFF\xFF\xFE"), std::string::npos);

        close(pair[0]);
        EXPECT_TRUE(DoorSeesCarrierLoss());
        line->Release();
    });
}

TEST(TelnetSession, AMegabyteEachWayArrivesWholeAndInOrder) {
    RunOnHost([] {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        std::unique_ptr<pc::Line> line = TelnetOnDescriptor(pair[1]);
        SessionInfo.XonXoffEnabled = false;  // every byte value is data
        OpenCom1(line.get());
        TelnetClient client(pair[0]);
        // Every value, FFh many times over; no CR, which the line folds with what follows.
        std::string out = Pattern(1 << 20, 9), in = Pattern(1 << 20, 10);
        std::replace(in.begin(), in.end(), '\r', '\xFF');

        std::string clientGot;
        std::thread peer([&] { clientGot = client.Receive(out.size(), 30000); });
        DoorSends(out);
        peer.join();
        EXPECT_TRUE(clientGot == out) << "received " << clientGot.size() << " bytes";

        bool clientDone = true;
        std::thread sender([&] {
            for (size_t at = 0; at < in.size() && clientDone; at += 1000) {
                clientDone = client.Send(in.substr(at, 1000)) && client.Receive(1) == ".";
            }
        });
        std::string doorGot = DoorReceivesInBlocks(in.size());
        sender.join();
        EXPECT_TRUE(clientDone);
        EXPECT_TRUE(doorGot == in) << "received " << doorGot.size() << " bytes";
        line->Release();
    });
}

// --- Debian's telnet client in a detached tmux ------------------------------------------

TEST(TelnetSession, DebiansTelnetClientTypesInCharacterModeAndEnterIsOneCr) {
    std::string missing = testsupport::MissingPrograms({{"tmux", "tmux"}, {"telnet", "telnet"}});
    if (!missing.empty()) GTEST_SKIP() << missing;
    RunOnHost([&] {
        std::string error;
        std::unique_ptr<pc::Line> line(pc::host::CreateLine("listen:127.0.0.1:0,telnet", &error));
        auto* socketLine = static_cast<pc::host::LineSocket*>(line.get());
        testsupport::Tmux tmux;
        std::thread starter([&] {
            std::string where = socketLine->ListeningAt();
            uint64_t deadline = NowMillis() + kWaitMillis;
            while (where.empty() && NowMillis() < deadline) {
                std::this_thread::yield();
                where = socketLine->ListeningAt();
            }
            std::string port = where.substr(where.rfind(':') + 1);
            tmux.Start("line", "telnet 127.0.0.1 " + port, 80, 24);
        });
        OpenCom1(line.get());
        starter.join();

        DoorSends("HELLO-FROM-DOOR\r\n");
        ASSERT_TRUE(tmux.WaitForText("line", "HELLO-FROM-DOOR", kWaitMillis));
        // A key arrives without ENTER: the client went to character mode.
        tmux.SendKeys("line", {"#"});
        EXPECT_EQ(DoorReceives(1), "#");
        tmux.SendKeys("line", {"Enter"});
        tmux.SendKeys("line", {"@"});
        EXPECT_EQ(DoorReceives(2), "\r@");
        // The server echoes, so the client did not: nothing typed is on its screen.
        DoorSends("END");
        ASSERT_TRUE(tmux.WaitForText("line", "END", kWaitMillis));
        std::string screen = tmux.Capture("line");
        EXPECT_EQ(screen.find('#'), std::string::npos) << screen;
        EXPECT_EQ(screen.find('@'), std::string::npos) << screen;

        // The caller hangs up.
        tmux.Command({"kill-server"});
        EXPECT_TRUE(DoorSeesCarrierLoss());
        line->Release();
    });
}

}  // namespace
