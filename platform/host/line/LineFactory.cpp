// The line behind a COM port, built from its DOORLIB_COMn value as ParseLineSetting reads
// it, and the stand-in for a value that cannot be had.
#include "platform/host/line/LineFactory.h"

#include <memory>
#include <string>

#include "platform/host/Host.h"
#include "platform/host/line/LineSetting.h"
#include "platform/host/line/LineSocket.h"
#include "platform/host/line/LineStdio.h"
#include "platform/host/line/LineTermios.h"

namespace pc::host {

namespace {

class UnusableLine final : public Line {
  public:
    UnusableLine(std::string setting, std::string reason)
        : setting_(std::move(setting)), reason_(std::move(reason)) {}
    void Open() override {
        int port = 0;
        for (int i = 0; i < 4; ++i) {
            if (AttachedLine(i) == this) port = i;
        }
        HaltLineUnusable(port, setting_, reason_);
    }
    bool TransmitRoom() override { return true; }
    void Transmit(uint8_t) override {}
    ModemLines Modem() override { return ModemLines{}; }
    // Refused before anything else Open would check: the reading's words, or a handle the
    // BBS did not pass.
    bool WouldOpen(std::string* error) override {
        *error = reason_;
        return false;
    }

  private:
    std::string setting_;
    std::string reason_;
};

}  // namespace

Line* CreateUnusableLine(const std::string& setting, const std::string& reason) {
    return new UnusableLine(setting, reason);
}

Line* CreatePassedLine(const PassedLine& passed, std::string* setting) {
    if (passed.kind == PassedLineKind::kStandardIo) {
        *setting = "stdio";
        return new LineStdio(*setting);
    }
    *setting = "fd:" + std::to_string(passed.handle);
    LineSocket::Required required = passed.kind == PassedLineKind::kSocket
                                        ? LineSocket::Required::kSocket
                                        : LineSocket::Required::kTerminal;
    return LineSocket::Inherited(*setting, passed.handle, false, required).release();
}

Line* CreateLine(const std::string& text, std::string* error) {
    LineSetting setting = ParseLineSetting(text);
    if (!setting.Good()) {
        *error = setting.error;
        return nullptr;
    }
    switch (setting.form) {
        case LineSetting::Form::kDevice: return new LineTermios(text, setting.path);
        case LineSetting::Form::kStdio: return new LineStdio(text);
        case LineSetting::Form::kDescriptor:
            return LineSocket::Inherited(text, setting.in, setting.telnet).release();
        case LineSetting::Form::kDescriptorPair:
            return new LineStdio(text, setting.in, setting.out);
        case LineSetting::Form::kListen:
            return LineSocket::Listening(text, setting.host, setting.port, setting.telnet)
                .release();
        case LineSetting::Form::kNone: break;  // never good
    }
    return nullptr;
}

}  // namespace pc::host
