// Standard input and output as a caller's line.
#include "platform/host/line/LineStdio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/line/LineTermios.h"

namespace pc::host {

namespace {

bool SameTerminal(int a, int b) {
    struct stat first {
    }, second{};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

}  // namespace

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
    if (!HostWouldOpen(error)) return false;
    LineDescriptor in, out;
    std::string reason;
    if (!CopyInheritedDescriptor(input_, O_RDONLY, &in, &reason)) {
        *error = Name(true) + ": " + reason;
        return false;
    }
    if (!CopyInheritedDescriptor(output_, O_WRONLY, &out, &reason)) {
        CloseDescriptor(in);
        *error = Name(false) + ": " + reason;
        return false;
    }
    // Raw both ways: no echo, no line editing, no signals from the caller's keys, and
    // no LF turned into CR LF on the way out.
    if (isatty(in.fd)) inputMode_.MakeRaw(in.fd);
    outputIsTerminal_ = isatty(out.fd);
    if (outputIsTerminal_ && !(inputMode_.Active() && SameTerminal(in.fd, out.fd)))
        outputMode_.MakeRaw(out.fd);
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
