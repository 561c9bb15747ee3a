// The syslog datagram and its non-blocking socket.
#include "platform/host/log/SyslogSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/sys/Restarting.h"

namespace pc::host {

namespace {

constexpr size_t kMaxDatagram = 2048;

// The length of s cut to at most limit bytes without splitting a UTF-8 character.
size_t CutAtCharacter(const std::string& s, size_t limit) {
    if (s.size() <= limit) return s.size();
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return end;
}

}  // namespace

std::string SyslogDatagram(int priority, const std::tm& localTime, const std::string& ident,
                           long pid, const std::string& message) {
    char head[64];
    // %e pads the day with a blank, as RFC 3164 writes it ("Jan  5").
    size_t n = std::strftime(head, sizeof head, "%b %e %H:%M:%S", &localTime);
    head[n] = '\0';
    std::string out = "<" + std::to_string(priority) + ">" + head + " " + ident + "[" +
                      std::to_string(pid) + "]: ";
    size_t room = out.size() < kMaxDatagram ? kMaxDatagram - out.size() : 0;
    out.append(message, 0, CutAtCharacter(message, room));
    return out;
}

SyslogSocket::SyslogSocket(std::string socketPath) : path_(std::move(socketPath)) {}

SyslogSocket::~SyslogSocket() {
    if (fd_ >= 0) close(fd_);
}

bool SyslogSocket::Connect() {
    if (connected_) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    // A socket that found no syslog is kept for the next try, which then only connects.
    if (fd_ < 0) fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    return connected_;
}

bool SyslogSocket::Send(int priority, const std::string& ident, const std::string& message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (pid_ == 0) pid_ = getpid();
    std::string datagram = SyslogDatagram(priority, local, ident, pid_, message);
    // A second try after a syslog that went away and came back (a restarted journald).
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Connect()) return false;
        ssize_t sent = Restarting([&] {
            return send(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        });
        if (sent >= 0) return true;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return false;
        close(fd_);
        fd_ = -1;
        connected_ = false;
    }
    return false;
}

}  // namespace pc::host
