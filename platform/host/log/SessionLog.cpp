// The session log's targets.
#include "platform/host/log/SessionLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/sys/WriteAll.h"

namespace pc::host {

namespace {

// The BBS's group may read the sessions of its doors; nobody else.
constexpr mode_t kFileMode = 0640;
constexpr size_t kMaxLine = 2000;

int SeverityLevel(SessionLog::Severity severity) {
    switch (severity) {
        case SessionLog::Severity::kInfo: return LOG_INFO;
        case SessionLog::Severity::kWarning: return LOG_WARNING;
        case SessionLog::Severity::kError: return LOG_ERR;
    }
    return LOG_INFO;
}

// Opens the log file; -1 with *why set when it cannot be the log.
int OpenLogFile(const std::string& path, std::string* why) {
    // Never through a link (another user's link could point it at any file the door may
    // write), never a terminal to take over, never a FIFO that waits for a reader.
    int fd = open(path.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK,
                  kFileMode);
    if (fd < 0) {
        *why = errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *why = "not a regular file";
        return -1;
    }
    return fd;
}

}  // namespace

std::string LogFileTime(const std::tm& localTime) {
    char stamp[40];
    size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &localTime);
    std::string out(stamp, n);
    // +0100 as +01:00, the form of RFC 3339.
    if (out.size() >= 5 && (out[out.size() - 5] == '+' || out[out.size() - 5] == '-')) {
        out.insert(out.size() - 2, ":");
    }
    return out;
}

SessionLog::SessionLog(const LogSetting& setting, const std::string& ident, std::string* fallback,
                       std::string syslogPath)
    : kind_(setting.kind),
      facility_(setting.facility),
      path_(setting.path),
      ident_(ident),
      syslogPath_(std::move(syslogPath)) {
    if (kind_ == LogSetting::Kind::kSyslog) syslog_ = std::make_unique<SyslogSocket>(syslogPath_);
    std::string why;
    if (kind_ == LogSetting::Kind::kFile) {
        fd_ = OpenLogFile(path_, &why);
        if (fd_ < 0) why = "log file " + path_ + ": " + why + "; the log goes to syslog";
    }
    if (why.empty()) why = setting.warning;
    if (fd_ < 0 && kind_ == LogSetting::Kind::kFile) FallBackToSyslog();
    if (!why.empty()) {
        Write(Severity::kWarning, why);
        if (fallback != nullptr) *fallback = why;
    }
}

SessionLog::~SessionLog() {
    if (fd_ >= 0) close(fd_);
}

void SessionLog::FallBackToSyslog() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    kind_ = LogSetting::Kind::kSyslog;
    if (!syslog_) syslog_ = std::make_unique<SyslogSocket>(syslogPath_);
}

void SessionLog::SetNode(int node) {
    std::lock_guard<std::mutex> lock(mutex_);
    node_ = node;
}

std::string SessionLog::Target() const {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (kind_) {
        case LogSetting::Kind::kSyslog: return "syslog";
        case LogSetting::Kind::kFile: return "the file " + path_;
        case LogSetting::Kind::kNone: return "nowhere";
    }
    return "nowhere";
}

void SessionLog::Write(Severity severity, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteLocked(severity, text);
}

void SessionLog::WriteLocked(Severity severity, const std::string& text) {
    if (kind_ == LogSetting::Kind::kNone) return;
    std::string message = node_ >= 0 ? "node " + std::to_string(node_) + ": " : std::string();
    message.append(text, 0, text.find_first_of("\r\n"));
    if (message.size() > kMaxLine) {
        size_t end = kMaxLine;
        while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
        message.resize(end);
    }
    if (kind_ == LogSetting::Kind::kFile) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::string line = LogFileTime(local) + " " + ident_ + "[" + std::to_string(getpid()) +
                           "]: " + message + "\n";
        if (WriteFile(line)) return;
        // A disk that filled or a file system gone read-only: the rest goes to syslog.
        int error = errno;
        FallBackToSyslog();
        WriteLocked(Severity::kWarning,
                    "log file " + path_ + ": " + std::strerror(error) + "; the log goes to syslog");
    }
    syslog_->Send(facility_ | SeverityLevel(severity), ident_, message);
}

// One write, so that lines of nodes sharing the file never mix. Only a disk that fills
// takes a part of it: the rest is tried for the reason, and the line goes to syslog whole.
bool SessionLog::WriteFile(const std::string& line) {
    return WriteAll(fd_, line.data(), line.size());
}

}  // namespace pc::host
