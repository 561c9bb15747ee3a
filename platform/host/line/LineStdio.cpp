// Standard input and output as a caller's line.
#include "platform/host/line/LineStdio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/line/LineTermios.h"

namespace pc::host {

LineStdio::LineStdio(std::string setting, int input, int output)
    : HostLine(std::move(setting)), input_(input), output_(output) {}

LineStdio::~LineStdio() {
    StopThread();
    CloseHost();
}

std::string LineStdio::Name(bool input) const {
    if (input && input_ == STDIN_FILENO) return "standard input";
    if (!input && output_ == STDOUT_FILENO) return "standard output";
    return std::string(input ? "input descriptor " : "output descriptor ") +
           std::to_string(input ? input_ : output_);
}

bool LineStdio::HostWouldOpen(std::string* error) const {
    std::string reason;
    if (!InheritedDescriptorUsable(input_, O_RDONLY, &reason)) {
        *error = Name(true) + ": " + reason;
        return false;
    }
    if (!InheritedDescriptorUsable(output_, O_WRONLY, &reason)) {
        *error = Name(false) + ": " + reason;
        return false;
    }
    if (SamePipe(input_, output_)) {
        *error = "input and output are one pipe, which would read back what the door writes";
        return false;
    }
    return true;
}

bool LineStdio::OpenHost(std::string* error) {
    // Each descriptor looked at once, for the checks, the copy and the terminal's mode.
    struct stat inInfo {
    }, outInfo{};
    std::string reason;
    if (!ExamineInheritedDescriptor(input_, O_RDONLY, &inInfo, &reason)) {
        *error = Name(true) + ": " + reason;
        return false;
    }
    if (!ExamineInheritedDescriptor(output_, O_WRONLY, &outInfo, &reason)) {
        *error = Name(false) + ": " + reason;
        return false;
    }
    if (SamePipe(inInfo, outInfo)) {
        *error = "input and output are one pipe, which would read back what the door writes";
        return false;
    }
    LineDescriptor in, out;
    if (!CopyExaminedDescriptor(input_, O_RDONLY, inInfo, &in, &reason)) {
        *error = Name(true) + ": " + reason;
        return false;
    }
    if (!CopyExaminedDescriptor(output_, O_WRONLY, outInfo, &out, &reason)) {
        CloseDescriptor(in);
        *error = Name(false) + ": " + reason;
        return false;
    }
    // Raw both ways: no echo, no line editing, no signals from the caller's keys, and
    // no LF turned into CR LF on the way out. Only a character device can be a terminal.
    if (S_ISCHR(inInfo.st_mode)) inputMode_.MakeRaw(in.fd);
    bool oneTerminal =
        inputMode_.Active() && S_ISCHR(outInfo.st_mode) && inInfo.st_rdev == outInfo.st_rdev;
    outputIsTerminal_ = oneTerminal || (S_ISCHR(outInfo.st_mode) && isatty(out.fd));
    if (outputIsTerminal_ && !oneTerminal) outputMode_.MakeRaw(out.fd);
    UseDescriptors(in, out);
    return true;
}

void LineStdio::CloseHost() {
    inputMode_.Restore();
    outputMode_.Restore();
    CloseDescriptor(InputDescriptor());
    CloseDescriptor(OutputDescriptor());
}

void LineStdio::FinishOutput(uint64_t deadlineNanos) {
    if (outputIsTerminal_) WaitTerminalOutputSent(OutputDescriptor().fd, deadlineNanos);
}

}  // namespace pc::host
