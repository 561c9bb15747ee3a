// The sysop console rules, and the facts they are decided on.
#include "platform/host/console/ConsoleChoice.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host/line/LineSetting.h"

namespace pc::host {

namespace {

constexpr const char* kControllingTerminal = "/dev/tty";
constexpr const char* kInTheBackground = "in the background of its terminal";

FileIdentity IdentityOfStat(const struct stat& st) {
    FileIdentity id;
    id.valid = true;
    id.charDevice = S_ISCHR(st.st_mode);
    id.rdev = st.st_rdev;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
}

// Does any caller's line use this terminal or file, or is it the caller's terminal?
bool UsedByLine(const ConsoleFacts& facts, const FileIdentity& id) {
    if (facts.terminalIsCallers && (id.SameAs(facts.controllingTerminal) ||
                                    id.SameAs(facts.stdinId) || id.SameAs(facts.stdoutId))) {
        return true;
    }
    for (const LineTarget& line : facts.lines) {
        switch (line.kind) {
            case LineTarget::Kind::kNone: break;
            case LineTarget::Kind::kStdio:
                if (id.SameAs(facts.stdinId) || id.SameAs(facts.stdoutId)) return true;
                break;
            case LineTarget::Kind::kDevice:
            case LineTarget::Kind::kDescriptor:
                if (line.Uses(id)) return true;
                break;
        }
    }
    return false;
}

// Does a line sit on a terminal this process was started on?
bool LineOnOurTerminal(const ConsoleFacts& facts) {
    for (const LineTarget& line : facts.lines) {
        switch (line.kind) {
            case LineTarget::Kind::kNone: break;
            case LineTarget::Kind::kStdio: return true;
            case LineTarget::Kind::kDevice:
            case LineTarget::Kind::kDescriptor:
                if (line.Uses(facts.controllingTerminal) || line.Uses(facts.stdinId) ||
                    line.Uses(facts.stdoutId)) {
                    return true;
                }
                break;
        }
    }
    return false;
}

bool StderrCopy(const ConsoleFacts& facts) {
    if (facts.stderrOnlyAsTerminal && !facts.stderrIsTerminal) return false;
    return facts.stderrId.valid && !UsedByLine(facts, facts.stderrId);
}

ConsoleDecision Headless(const ConsoleFacts& facts, std::string warning = {}) {
    ConsoleDecision d;
    d.headless = true;
    d.stderrCopy = StderrCopy(facts);
    d.warning = std::move(warning);
    return d;
}

ConsoleDecision Screen(const ConsoleFacts& facts, const std::string& device) {
    ConsoleDecision d;
    d.headless = false;
    d.device = device;
    d.stderrCopy = StderrCopy(facts);
    return d;
}

// A value that is not understood makes a line that never opens: it uses nothing. A device
// opens only as a terminal, so one is looked at only when a terminal is to be told apart.
LineTarget TargetOf(const std::string& text, bool lookAtDevices) {
    LineTarget t;
    if (text.empty()) return t;
    LineSetting setting = ParseLineSetting(text);
    if (!setting.Good()) return t;
    switch (setting.form) {
        case LineSetting::Form::kNone: break;
        // A socket of its own: never a terminal of ours.
        case LineSetting::Form::kListen: break;
        case LineSetting::Form::kStdio: t.kind = LineTarget::Kind::kStdio; break;
        case LineSetting::Form::kDescriptor:
        case LineSetting::Form::kDescriptorPair:
            t.kind = LineTarget::Kind::kDescriptor;
            t.id = IdentityOfDescriptor(setting.in);
            if (setting.out >= 0) t.outId = IdentityOfDescriptor(setting.out);
            break;
        case LineSetting::Form::kDevice:
            t.kind = LineTarget::Kind::kDevice;
            if (lookAtDevices) t.id = IdentityOfPath(setting.path);
            break;
    }
    return t;
}

}  // namespace

bool FileIdentity::SameAs(const FileIdentity& other) const {
    if (!valid || !other.valid) return false;
    if (charDevice && other.charDevice) return rdev == other.rdev;
    return dev == other.dev && ino == other.ino;
}

ConsoleDecision ChooseConsole(const ConsoleFacts& facts) {
    if (!facts.sysopScreenWanted) return Headless(facts);
    if (facts.consoleSet) {
        if (facts.console == "none") return Headless(facts);
        const std::string& name = facts.console;
        if (!facts.consoleId.valid)
            return Headless(facts, "DOORLIB_CONSOLE " + name + " not found");
        if (!facts.consoleId.charDevice) {
            return Headless(facts, "DOORLIB_CONSOLE " + name + " is not a terminal");
        }
        // The sysop's keys include a shell: never on a caller's line.
        if (UsedByLine(facts, facts.consoleId)) {
            return Headless(facts, "DOORLIB_CONSOLE " + name + " is a caller's line");
        }
        if (!facts.inForeground && facts.consoleId.SameAs(facts.controllingTerminal)) {
            return Headless(facts, kInTheBackground);
        }
        return Screen(facts, name);
    }
    if (!facts.controllingTerminal.valid || facts.terminalIsCallers) return Headless(facts);
    if (LineOnOurTerminal(facts) || UsedByLine(facts, facts.controllingTerminal)) {
        return Headless(facts);
    }
    // Its mode and screen are the foreground job's; touching them would stop the door.
    if (!facts.inForeground) return Headless(facts, kInTheBackground);
    return Screen(facts, kControllingTerminal);
}

FileIdentity IdentityOfDescriptor(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return {};
    return IdentityOfStat(st);
}

FileIdentity IdentityOfPath(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return IdentityOfStat(st);
}

FileIdentity IdentityOfControllingTerminal(bool* foreground) {
    if (foreground != nullptr) *foreground = true;
    int fd = open(kControllingTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    FileIdentity id = IdentityOfDescriptor(fd);
    unsigned int device = 0;
    if (id.valid && ioctl(fd, TIOCGDEV, &device) == 0) {
        id.rdev = makedev(major(device), minor(device));
    }
    if (foreground != nullptr) {
        pid_t group = tcgetpgrp(fd);
        *foreground = group < 0 || group == getpgrp();
    }
    close(fd);
    return id;
}

ConsoleFacts GatherConsoleFacts(bool sysopScreenWanted, const std::array<std::string, 4>& lineSpecs,
                                bool terminalIsCallers, bool stderrOnlyAsTerminal) {
    ConsoleFacts f;
    f.sysopScreenWanted = sysopScreenWanted;
    f.terminalIsCallers = terminalIsCallers;
    f.stderrOnlyAsTerminal = stderrOnlyAsTerminal;
    if (stderrOnlyAsTerminal) f.stderrIsTerminal = isatty(STDERR_FILENO) != 0;
    if (const char* c = std::getenv("DOORLIB_CONSOLE"); c != nullptr && *c != '\0') {
        f.consoleSet = true;
        f.console = c;
        if (f.console != "none") f.consoleId = IdentityOfPath(f.console);
    }
    // Without a screen to choose, the facts serve only standard error's copy: none of them
    // when that copy may go only to a terminal and standard error is none.
    const bool noScreen = !sysopScreenWanted || (f.consoleSet && f.console == "none");
    const bool stderrCopyAsked = !(stderrOnlyAsTerminal && !f.stderrIsTerminal);
    if (noScreen && !stderrCopyAsked) return f;
    // The controlling terminal matters then only as the caller's.
    if (!noScreen || terminalIsCallers) {
        f.controllingTerminal = IdentityOfControllingTerminal(&f.inForeground);
    }
    f.stdinId = IdentityOfDescriptor(STDIN_FILENO);
    f.stdoutId = IdentityOfDescriptor(STDOUT_FILENO);
    f.stderrId = IdentityOfDescriptor(STDERR_FILENO);
    // A device line can use standard error only where that is a terminal.
    const bool lookAtDevices = !noScreen || f.stderrId.charDevice;
    for (size_t i = 0; i < lineSpecs.size(); ++i)
        f.lines[i] = TargetOf(lineSpecs[i], lookAtDevices);
    return f;
}

}  // namespace pc::host
