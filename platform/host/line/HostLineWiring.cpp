// The host's line behind each COM port.
#include "platform/host/line/HostLineWiring.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/host/Host.h"
#include "platform/host/line/LineFactory.h"
#include "platform/host/line/LineSetting.h"
#include "platform/host/sys/Digits.h"

namespace pc::host {

HostLineWiring::HostLineWiring(const std::array<std::optional<std::string>, 4>& settings,
                               Attach attach, std::set<int> inherited, bool callersTerminal)
    : sysop_(settings),
      attach_(std::move(attach)),
      inherited_(std::move(inherited)),
      callersTerminal_(callersTerminal) {
    for (int i = 0; i < 4; ++i) effective_[i] = sysop_[i].value_or(DefaultSetting(i));
}

std::string HostLineWiring::DefaultSetting(int portIndex) {
    return "/dev/ttyS" + std::to_string(portIndex);
}

std::set<int> HostLineWiring::OpenDescriptors() {
    std::set<int> open;
    // Read straight from the folder's descriptor: a directory stream would stat it first.
    int own = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return open;
    alignas(dirent64) char entries[4096];
    for (;;) {
        ssize_t got = getdents64(own, entries, sizeof entries);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            if (entry->d_reclen == 0) break;
            at += entry->d_reclen;
            uint64_t fd = 0;
            if (ParseDigits(entry->d_name, INT_MAX, &fd) && static_cast<int>(fd) != own)
                open.insert(static_cast<int>(fd));
        }
    }
    close(own);
    return open;
}

std::string HostLineWiring::Source(int portIndex) const {
    if (sysop_[portIndex]) return "DOORLIB_COM" + std::to_string(portIndex + 1);
    if (onTerminal_[portIndex]) return "the BBS's terminal";
    return passed_[portIndex] ? "passed by the BBS" : "default";
}

namespace {

// A descriptor as the line's messages name it.
std::string DescriptorName(int fd, bool input) {
    if (input && fd == STDIN_FILENO) return "standard input";
    if (!input && fd == STDOUT_FILENO) return "standard output";
    return std::string(input ? "input descriptor " : "output descriptor ") + std::to_string(fd);
}

}  // namespace

Line* HostLineWiring::BuildLine(int portIndex) {
    const std::string& text = effective_[portIndex];
    std::string error;
    Line* line = CreateLine(text, &error);
    if (line == nullptr) return CreateUnusableLine(text, error);
    const LineSetting setting = ParseLineSetting(text);
    const std::string missing = std::strerror(EBADF);
    const auto notPassed = [this](int fd) { return inherited_.count(fd) == 0; };
    switch (setting.form) {
        case LineSetting::Form::kDescriptor:
            if (notPassed(setting.in)) error = missing;
            break;
        case LineSetting::Form::kStdio:
        case LineSetting::Form::kDescriptorPair: {
            const bool stdio = setting.form == LineSetting::Form::kStdio;
            const int in = stdio ? STDIN_FILENO : setting.in;
            const int out = stdio ? STDOUT_FILENO : setting.out;
            if (notPassed(in)) {
                error = DescriptorName(in, true) + ": " + missing;
            } else if (notPassed(out)) {
                error = DescriptorName(out, false) + ": " + missing;
            }
            break;
        }
        default: break;
    }
    if (error.empty()) return line;
    delete line;
    refused_[portIndex] = true;
    return CreateUnusableLine(text, error);
}

// The sysop's setting stands; the default device gives way.
bool HostLineWiring::Wire(int portIndex, const PassedLine& line) {
    if (sysop_[portIndex]) return false;
    std::string setting;
    Line* built = CreatePassedLine(line, &setting);
    // A handle the program opened itself (its log, its watch socket) may carry the number
    // the drop file names; only what the BBS passed is the caller's.
    if (line.kind != PassedLineKind::kStandardIo && inherited_.count(line.handle) == 0) {
        delete built;
        built = CreateUnusableLine(setting, "Bad file descriptor");
        refused_[portIndex] = true;
    }
    effective_[portIndex] = setting;
    passed_[portIndex] = true;
    if (attach_) attach_(portIndex, built, setting);
    return true;
}

// The caller is on the terminal: standard I/O, as a drop file's "COM0:STDIO" would name it.
bool HostLineWiring::WireCallersTerminal(int portIndex) {
    if (!callersTerminal_ || !Wire(portIndex, PassedLine{PassedLineKind::kStandardIo, 0}))
        return false;
    onTerminal_[portIndex] = true;
    return true;
}

// Standard I/O, an inherited descriptor and a listener are always a caller; a device may be
// a modem nobody has dialled. A malformed value of those forms counts as meant: the session
// opens the port, and the sysop hears what is wrong with it.
bool HostLineWiring::ReachesCaller(int portIndex) {
    if (!sysop_[portIndex]) return false;
    return ParseLineSetting(*sysop_[portIndex]).CallersByForm();
}

}  // namespace pc::host
