// Lines for syslog, sent as syslog(3) sends them to the local socket but never waiting:
// syslog(3) blocks while the socket's queue is full (a stalled journald), and a door must
// not. A datagram socket of our own, non-blocking; a line the socket will not take now is
// dropped. No syslog at all (no socket, a container without one) drops every line.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

namespace pc::host {

class SyslogSocket {
  public:
    explicit SyslogSocket(std::string socketPath = "/dev/log");
    ~SyslogSocket();
    SyslogSocket(const SyslogSocket&) = delete;
    SyslogSocket& operator=(const SyslogSocket&) = delete;

    // priority: facility | severity, as syslog(3) takes them. True when the line went.
    bool Send(int priority, const std::string& ident, const std::string& message);

  private:
    bool Connect();

    std::string path_;
    int fd_ = -1;
    bool connected_ = false;
    pid_t pid_ = 0;  // the sender's, asked once
};

// The datagram for one line: "<PRI>Mmm dd hh:mm:ss IDENT[PID]: MESSAGE", the form of RFC
// 3164 that syslog(3) sends locally (no host name), which journald and rsyslog read. The
// message is cut to keep the datagram within 2048 bytes, at a character's boundary.
std::string SyslogDatagram(int priority, const std::tm& localTime, const std::string& ident,
                           long pid, const std::string& message);

}  // namespace pc::host
