// The session log: where the sysop learns what happened in a door nobody watched. One line
// at a time, to syslog (ident the program's name, with its PID), to a file, or nowhere
// (LogSetting.h). Writing it never holds the door: syslog takes a line at once or loses
// it, and a file that cannot be opened or written gives way to syslog.
//
// In a file each line is one write() on a descriptor opened for appending, so nodes that
// share the file interleave whole lines, each with its time, the program and its PID:
//   2027-01-05T22:14:03+01:00 beckon[4711]: node 3: start: "Robin Hill" on stdio ...
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "platform/host/log/LogSetting.h"
#include "platform/host/log/SyslogSocket.h"

namespace pc::host {

class SessionLog {
  public:
    enum class Severity : uint8_t { kInfo, kWarning, kError };

    // Opens what the setting names. A file that cannot be had gives syslog, and the first
    // line there says why; so does a setting that was not understood. *fallback, when
    // given, gets that line too (for the sysop's terminal).
    SessionLog(const LogSetting& setting, const std::string& ident, std::string* fallback,
               std::string syslogPath = "/dev/log");
    ~SessionLog();
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    // From here on every line starts with "node N: ".
    void SetNode(int node);
    // One line of UTF-8 (a line end in it is cut off there).
    void Write(Severity severity, const std::string& text);

    // What the log goes to: "syslog", "the file PATH" or "nowhere".
    std::string Target() const;

  private:
    void WriteLocked(Severity severity, const std::string& text);
    bool WriteFile(const std::string& line);
    void FallBackToSyslog();

    mutable std::mutex mutex_;
    LogSetting::Kind kind_;
    int facility_;
    std::string path_;
    std::string ident_;
    int fd_ = -1;
    std::unique_ptr<SyslogSocket> syslog_;
    std::string syslogPath_;
    int node_ = -1;
};

// A file line's time: "2027-01-05T22:14:03+01:00".
std::string LogFileTime(const std::tm& localTime);

}  // namespace pc::host
