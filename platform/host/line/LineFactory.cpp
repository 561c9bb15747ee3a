// The line behind a COM port, from its DOORLIB_COMn value:
//   /dev/ttyS0, /dev/pts/3     a serial device or pseudo-terminal slave
//   stdio                      standard input and output
//   fd:N                       an inherited descriptor (the caller's socket or terminal)
//   fd:IN,OUT                  two inherited one-way descriptors (pipes), as stdio on them
//   listen:HOST:PORT           one TCP caller accepted on HOST (empty: loopback)
// and ",telnet" after fd:N or listen:... for the telnet protocol.
#include "platform/host/line/LineFactory.h"

#include <cctype>
#include <climits>
#include <memory>
#include <string>

#include "platform/host/Host.h"
#include "platform/host/line/LineSocket.h"
#include "platform/host/line/LineStdio.h"
#include "platform/host/line/LineTermios.h"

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

    const std::string& Reason() const { return reason_; }

  private:
    std::string setting_;
    std::string reason_;
};

}  // namespace

size_t OptionComma(const std::string& setting) {
    size_t comma = setting.find(',');
    if (StartsWith(setting, "fd:") && comma != std::string::npos && comma + 1 < setting.size() &&
        std::isdigit(static_cast<unsigned char>(setting[comma + 1])))
        comma = setting.find(',', comma + 1);
    return comma;
}

bool ParseDescriptorSetting(const std::string& setting, int* in, int* out) {
    std::string form = setting.substr(0, OptionComma(setting));
    if (!StartsWith(form, "fd:")) return false;
    size_t pair = form.find(',');
    std::string input = form.substr(3, pair == std::string::npos ? pair : pair - 3);
    long first = 0, second = -1;
    if (!ParseNumber(input, INT_MAX, &first) ||
        (pair != std::string::npos && !ParseNumber(form.substr(pair + 1), INT_MAX, &second)))
        return false;
    *in = static_cast<int>(first);
    *out = static_cast<int>(second);
    return true;
}

Line* CreateUnusableLine(const std::string& setting, const std::string& reason) {
    return new UnusableLine(setting, reason);
}

bool LineWouldOpen(Line* line, std::string* error) {
    if (auto* unusable = dynamic_cast<UnusableLine*>(line)) {
        *error = unusable->Reason();
        return false;
    }
    if (dynamic_cast<HostLine*>(line) == nullptr) return true;
    // In the order Open checks.
    if (!HostLine::CallerCharsetErrorForLines().empty()) {
        *error = HostLine::CallerCharsetErrorForLines();
        return false;
    }
    if (auto* socket = dynamic_cast<LineSocket*>(line)) return socket->WouldOpen(error);
    if (auto* stdio = dynamic_cast<LineStdio*>(line)) return stdio->WouldOpen(error);
    return true;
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

Line* CreateLine(const std::string& setting, std::string* error) {
    if (setting.empty()) {
        *error = "set but empty (unset it for the default serial port)";
        return nullptr;
    }
    size_t comma = OptionComma(setting);
    std::string form = setting.substr(0, comma);
    bool telnet = false;
    if (comma != std::string::npos) {
        std::string option = setting.substr(comma + 1);
        if (option != "telnet") {
            *error = "unknown option '" + option + "' (only telnet is known)";
            return nullptr;
        }
        telnet = true;
    }

    if (form == "stdio" && !telnet) return new LineStdio(setting);

    if (StartsWith(form, "fd:")) {
        int in = -1, out = -1;
        if (!ParseDescriptorSetting(setting, &in, &out)) {
            *error = "fd: needs a descriptor number, or two as fd:IN,OUT";
            return nullptr;
        }
        if (out < 0) return LineSocket::Inherited(setting, in, telnet).release();
        if (telnet) {
            *error = "telnet is spoken only on fd:N and listen:HOST:PORT";
            return nullptr;
        }
        return new LineStdio(setting, in, out);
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
