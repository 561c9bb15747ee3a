// wait_probe MODE: the door library on the host back ends, held in one of its waits so
// the harness can measure what the wait costs while nothing happens and how soon it
// answers the event that ends it. Started like the door (configuration file in the
// current folder, DOORLIB_COM1 the caller's line, no sysop screen). Each mode sends
// kReady to the caller when it is about to wait, and kAnswer once the wait has ended.
//
//   xoff       ComSendByte held by the caller's XOFF until XON
//   cts        ComSendByte held by CTS low until CTS rises (a line of its own, below)
//   transmit   ComSendByte held by a full transmitter while the caller reads nothing
//   reply      WaitReplyByte, the ANSI answer wait, until any byte
//   linechat   line chat (no ANSI answer), each caller key shown back
//   splitchat  split-screen chat, each caller key shown back
//   delay      DosDelay, which no event ends
//   stream     a block of door text (frames and letters) for each byte the caller sends,
//              written as fast as the line takes it: the output's throughput
//   bulk FILE  the whole file through DoorWrite for each byte the caller sends, as a door
//              shows an ANSI screen file
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "doorlib/chat/ChatMode.h"
#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/DoorStart.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/terminal/DetectAnsi.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Dos.h"
#include "platform/Line.h"
#include "platform/host/Host.h"

namespace {

constexpr uint8_t kReady = 0x01;
constexpr uint8_t kAnswer = 0x02;
// What the harness sends a cts-mode line to move CTS.
constexpr uint8_t kCtsDrop = 'h';
constexpr uint8_t kCtsRaise = 'c';

// A caller's line whose CTS the harness moves by sending bytes on it, as a modem would
// move the wire: for the CTS wait, which a pseudo-terminal or socket cannot show.
class CtsLine : public pc::Line {
  public:
    explicit CtsLine(std::string path) : path_(std::move(path)) {}

    void Open() override {
        fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) std::_Exit(2);
        termios mode{};
        tcgetattr(fd_, &mode);
        cfmakeraw(&mode);
        tcsetattr(fd_, TCSANOW, &mode);
        std::thread([this] { Listen(); }).detach();
    }
    bool TransmitRoom() override { return true; }
    void Transmit(uint8_t byte) override {
        ssize_t ignored = write(fd_, &byte, 1);
        (void)ignored;
    }
    pc::ModemLines Modem() override {
        pc::ModemLines lines;
        lines.cts = cts_.load();
        return lines;
    }
    bool Cts() const { return cts_.load(); }

  private:
    void Listen() {
        uint8_t byte;
        while (read(fd_, &byte, 1) == 1) {
            if (byte != kCtsDrop && byte != kCtsRaise) continue;
            cts_ = byte == kCtsRaise;
            pc::UartLineChanged(0);
        }
    }

    std::string path_;
    int fd_ = -1;
    std::atomic<bool> cts_{true};
};

// Polls a condition in 1 ms delays: only while the harness sets the wait up.
template <typename Condition>
void AwaitSetUp(Condition done) {
    while (!done()) pc::DosDelay(1);
}

[[noreturn]] void XoffWaits() {
    for (;;) {
        ComSendByte(kReady);
        AwaitSetUp([] { return SessionInfo.XoffReceived.load(); });
        ComSendByte(kAnswer);
    }
}

[[noreturn]] void CtsWaits(CtsLine* line) {
    for (;;) {
        ComSendByte(kReady);
        AwaitSetUp([line] { return !line->Cts(); });
        ComSendByte(kAnswer);
    }
}

[[noreturn]] void TransmitWaits() {
    ComSendByte(kReady);
    for (;;) ComSendByte('.');
}

[[noreturn]] void ReplyWaits() {
    for (;;) {
        ComSendByte(kReady);
        WaitReplyByte(600);
        ComSendByte(kAnswer);
    }
}

[[noreturn]] void Chat(bool ansi) {
    SessionInfo.AnsiEnabled = ansi;
    ComSendByte(kReady);
    ChatMode();
    pc::DosHalt(0);
}

[[noreturn]] void Delays() {
    ComSendByte(kReady);
    for (;;) pc::DosDelay(60000);
}

// Rows of a framed screen: half of each is box drawing, half text, as the door's box is.
constexpr int kStreamRows = 800;

[[noreturn]] void Streams() {
    Text row =
        Text("\xBA") + Text::Repeat(0xCD, 38) + Text("\xB9 Your Sysop Is Available For Chat! \xDB");
    for (;;) {
        ComSendByte(kReady);
        WaitReplyByte(600);
        for (int i = 0; i < kStreamRows; ++i) DoorWriteLn(row);
        ComSendByte(kAnswer);
    }
}

[[noreturn]] void Bulk(const char* file) {
    std::ifstream in(file != nullptr ? file : "", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) pc::DosHalt(2);
    for (;;) {
        ComSendByte(kReady);
        WaitReplyByte(600);
        for (size_t at = 0; at < bytes.size(); at += Text::kMaxLength) {
            DoorWrite(
                Text(bytes.data() + at, std::min<size_t>(Text::kMaxLength, bytes.size() - at)));
        }
        ComSendByte(kAnswer);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    // The door's own command line: the configuration file.
    char config[] = "BECKON.CFG";
    char* doorArgs[] = {argv[0], config, nullptr};
    pc::host::Start(2, doorArgs, pc::host::HostOptions{});
    CtsLine* ctsLine = nullptr;
    if (mode == "cts") {
        const char* path = std::getenv("DOORLIB_COM1");
        ctsLine = new CtsLine(path != nullptr ? path : "");
        pc::AttachLine(0, ctsLine);
    }
    DoorStart();
    if (mode == "xoff") XoffWaits();
    if (mode == "cts") CtsWaits(ctsLine);
    if (mode == "transmit") TransmitWaits();
    if (mode == "reply") ReplyWaits();
    if (mode == "linechat") Chat(false);
    if (mode == "splitchat") Chat(true);
    if (mode == "delay") Delays();
    if (mode == "stream") Streams();
    if (mode == "bulk") Bulk(argc > 2 ? argv[2] : nullptr);
    pc::DosHalt(1);
}
