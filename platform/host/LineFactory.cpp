// The line behind a COM port, from its DOORLIB_COMn value:
//   /dev/ttyS0, /dev/pts/3     a serial device or pseudo-terminal slave
//   stdio                      standard input and output
//   fd:N                       an inherited descriptor (the caller's socket or terminal)
//   listen:HOST:PORT           one TCP caller accepted on HOST (empty: loopback)
// and ",telnet" after fd:N or listen:... for the telnet protocol.
#include "platform/host/LineFactory.h"

#include <cctype>
#include <climits>
#include <memory>
#include <string>

#include "platform/host/Host.h"
#include "platform/host/LineSocket.h"
#include "platform/host/LineStdio.h"
#include "platform/host/LineTermios.h"

namespace pc::host {

namespace {

bool ParseNumber(const std::string& text, long maximum, long* value) {
    if (text.empty() || text.size() > 10) return false;
    long result = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        result = result * 10 + (c - '0');
    }
    if (result > maximum) return false;
    *value = result;
    return true;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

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

  private:
    std::string setting_;
    std::string reason_;
};

}  // namespace

Line* CreateUnusableLine(const std::string& setting, const std::string& reason) {
    return new UnusableLine(setting, reason);
}

Line* CreateLine(const std::string& setting, std::string* error) {
    std::string form = setting;
    bool telnet = false;
    size_t comma = form.find(',');
    if (comma != std::string::npos) {
        std::string option = form.substr(comma + 1);
        form.erase(comma);
        if (option != "telnet") {
            *error = "unknown option '" + option + "' (only telnet is known)";
            return nullptr;
        }
        telnet = true;
    }

    if (form == "stdio" && !telnet) return new LineStdio(setting);

    if (StartsWith(form, "fd:")) {
        long fd = 0;
        if (!ParseNumber(form.substr(3), INT_MAX, &fd)) {
            *error = "fd: needs a descriptor number";
            return nullptr;
        }
        return LineSocket::Inherited(setting, static_cast<int>(fd), telnet).release();
    }

    if (StartsWith(form, "listen:")) {
        std::string address = form.substr(7);
        size_t colon = address.rfind(':');
        std::string host = colon == std::string::npos ? "" : address.substr(0, colon);
        std::string port = colon == std::string::npos ? address : address.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        long number = 0;
        if (!ParseNumber(port, 65535, &number)) {
            *error = "listen: needs HOST:PORT with a port number 0-65535";
            return nullptr;
        }
        return LineSocket::Listening(setting, host, std::to_string(number), telnet).release();
    }

    if (StartsWith(form, "/") && !telnet) return new LineTermios(setting, form);

    if (telnet) {
        *error = "telnet is spoken only on fd:N and listen:HOST:PORT";
        return nullptr;
    }
    *error =
        "not understood; use a device path, stdio, fd:N or listen:HOST:PORT, "
        "the last two optionally followed by ,telnet";
    return nullptr;
}

}  // namespace pc::host
