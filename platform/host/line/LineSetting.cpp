// The one reading of a DOORLIB_COMn value, and the one set of its messages.
#include "platform/host/line/LineSetting.h"

#include <climits>
#include <cstdint>
#include <string_view>

#include "platform/host/sys/Digits.h"

namespace pc::host {

namespace {

constexpr const char* kEmpty = "set but empty (unset it for the default serial port)";
constexpr const char* kNotUnderstood =
    "not understood; use a device path, stdio, fd:N, fd:IN,OUT or listen:HOST:PORT, fd:N "
    "and listen: optionally followed by ,telnet";
constexpr const char* kDescriptors = "fd: needs a descriptor number, or two as fd:IN,OUT";
constexpr const char* kListenAddress = "listen: needs HOST:PORT with a port number 0-65535";
constexpr const char* kTelnetOnly = "telnet is spoken only on fd:N and listen:HOST:PORT";
constexpr const char* kTelnet = "telnet";

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The options after a form: options is empty or starts with its comma. Each is telnet,
// given once. Empty when they are good, else what is wrong.
std::string ReadOptions(const std::string& options, bool* telnet) {
    size_t at = 0;
    while (at < options.size()) {
        size_t next = options.find(',', at + 1);
        std::string option =
            options.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (option.empty()) return "a comma with no option after it (only telnet is known)";
        if (option != kTelnet) return "unknown option '" + option + "' (only telnet is known)";
        if (*telnet) return "telnet given twice";
        *telnet = true;
        at = next == std::string::npos ? options.size() : next;
    }
    return std::string();
}

// A path may hold commas; only ",telnet" at its end is taken for an option, refused there.
void ReadDevice(const std::string& text, LineSetting* s) {
    s->form = LineSetting::Form::kDevice;
    size_t comma = text.rfind(',');
    if (comma != std::string::npos && text.compare(comma + 1, std::string::npos, kTelnet) == 0) {
        s->error = kTelnetOnly;
        return;
    }
    s->path = text;
}

void ReadStdio(const std::string& text, LineSetting* s) {
    s->form = LineSetting::Form::kStdio;
    s->error = ReadOptions(text.substr(5), &s->telnet);
    if (s->Good() && s->telnet) s->error = kTelnetOnly;
}

// fd:N or fd:IN,OUT: a second field that starts with a digit is OUT, not an option.
void ReadDescriptors(const std::string& text, LineSetting* s) {
    s->form = LineSetting::Form::kDescriptor;
    const std::string rest = text.substr(3);
    size_t comma = rest.find(',');
    uint64_t in = 0, out = 0;
    if (!ParseDigits(std::string_view(rest).substr(0, comma), INT_MAX, &in)) {
        s->error = kDescriptors;
        return;
    }
    size_t optionsAt = comma;
    if (comma != std::string::npos && comma + 1 < rest.size() && IsDigit(rest[comma + 1])) {
        s->form = LineSetting::Form::kDescriptorPair;
        optionsAt = rest.find(',', comma + 1);
        std::string second = rest.substr(
            comma + 1, optionsAt == std::string::npos ? std::string::npos : optionsAt - comma - 1);
        if (!ParseDigits(second, INT_MAX, &out)) {
            s->error = kDescriptors;
            return;
        }
    }
    s->error =
        ReadOptions(optionsAt == std::string::npos ? "" : rest.substr(optionsAt), &s->telnet);
    if (!s->Good()) return;
    if (s->form == LineSetting::Form::kDescriptorPair && s->telnet) {
        s->error = kTelnetOnly;
        return;
    }
    s->in = static_cast<int>(in);
    if (s->form == LineSetting::Form::kDescriptorPair) s->out = static_cast<int>(out);
}

// listen:HOST:PORT, listen::PORT, listen:PORT; an IPv6 host in brackets.
void ReadListen(const std::string& text, LineSetting* s) {
    s->form = LineSetting::Form::kListen;
    const std::string rest = text.substr(7);
    size_t comma = rest.find(',');
    const std::string address = rest.substr(0, comma);
    size_t colon = address.rfind(':');
    std::string host = colon == std::string::npos ? "" : address.substr(0, colon);
    std::string port = colon == std::string::npos ? address : address.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    uint64_t number = 0;
    if (!ParseDigits(port, 65535, &number)) {
        s->error = kListenAddress;
        return;
    }
    s->error = ReadOptions(comma == std::string::npos ? "" : rest.substr(comma), &s->telnet);
    if (!s->Good()) return;
    s->host = host;
    s->port = std::to_string(number);
}

}  // namespace

LineSetting ParseLineSetting(const std::string& text) {
    LineSetting s;
    if (text.empty()) {
        s.error = kEmpty;
    } else if (StartsWith(text, "/")) {
        ReadDevice(text, &s);
    } else if (text == "stdio" || StartsWith(text, "stdio,")) {
        ReadStdio(text, &s);
    } else if (StartsWith(text, "fd:")) {
        ReadDescriptors(text, &s);
    } else if (StartsWith(text, "listen:")) {
        ReadListen(text, &s);
    } else {
        s.error = kNotUnderstood;
    }
    return s;
}

}  // namespace pc::host
