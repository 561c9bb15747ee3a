// Null back ends around the real modelled PC and the real host clock.
#include "bench/NullHost.h"

#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Backends.h"
#include "platform/Idle.h"
#include "platform/Line.h"
#include "platform/TextScreen.h"
#include "platform/host/clock/EventLoop.h"
#include "platform/host/clock/HostClock.h"

namespace bench {

namespace {

class NullDisplay : public pc::Display {
  public:
    void Refresh() override {}
    bool HasKeyboard() override { return false; }
};

// A line that never fills: every byte is counted and dropped.
class NullLine : public pc::Line {
  public:
    bool TransmitRoom() override { return true; }
    void Transmit(uint8_t) override { ++bytes; }
    pc::ModemLines Modem() override { return pc::ModemLines{}; }

    uint64_t bytes = 0;
};

NullLine* caller = nullptr;
constexpr int32_t kLockedRate = 38400;

}  // namespace

void StartNullSession() {
    static pc::host::EventLoop loop;
    static pc::host::HostClock clock(loop);
    static NullDisplay display;
    static NullLine line;
    caller = &line;

    pc::Backends backends;
    backends.clock = &clock;
    backends.display = &display;
    pc::InstallBackends(backends);
    pc::AttachLine(0, &line);

    SessionInfo.BaudRate = kLockedRate;
    SessionInfo.AnsiEnabled = true;
    SessionInfo.ComPort = 1;
    ComOpen(1);
    ComConfigure(kLockedRate, 8, 0, 1);
    pc::ConsoleSetWindow(1, 1, 80, 23);
}

void SetRemote(bool remote) {
    SessionInfo.BaudRate = remote ? kLockedRate : 0;
}

uint64_t CallerBytes() {
    return caller != nullptr ? caller->bytes : 0;
}

uint64_t IdleSleeps() {
    return pc::IdleSleepCount();
}

}  // namespace bench
