// A serial device or the slave side of a pseudo-terminal as a caller's line, in raw mode.
// The divisor and line control become the device's speed and framing; DTR/RTS and
// CTS/DSR/DCD/RI go through the modem-control ioctls where the device has them. A device
// without them (a pseudo-terminal) holds CTS on and has carrier while its other side is
// open.
#pragma once

#include <mutex>
#include <string>

#include "platform/host/line/HostLine.h"
#include "platform/host/line/LineTerminalMode.h"

namespace pc::host {

class LineTermios final : public HostLine {
  public:
    LineTermios(std::string setting, std::string path);
    ~LineTermios() override;

    void SetSpeed(uint32_t bitsPerSecond, uint8_t lineControl) override;
    void SetModemControl(bool dtr, bool rts) override;

  protected:
    bool OpenHost(std::string* error) override;
    void CloseHost() override;
    bool ReadModemLines(ModemLines* lines) override;
    void FinishOutput(uint64_t deadlineNanos) override;

  private:
    void ApplyModemControl();

    std::string path_;
    std::mutex deviceMutex_;
    int fd_ = -1;
    bool modemWires_ = false;
    LineTerminalMode mode_;
    // What the UART asked for before the device was open, applied at open.
    uint32_t bitsPerSecond_ = 0;
    uint8_t lineControl_ = 0x03;
    bool haveSpeed_ = false;
    bool dtr_ = false;
    bool rts_ = false;
};

// Waits (bounded by deadline) until a terminal has sent what its output queue holds.
void WaitTerminalOutputSent(int fd, uint64_t deadlineNanos);

}  // namespace pc::host
