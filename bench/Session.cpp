// Starting a program on a caller's line in a fresh copy of the example node.
#include "bench/Session.h"

#include <unistd.h>

#include "bench/Proc.h"

namespace bench {

Session::~Session() { Stop(); }

bool Session::Start(const Programs& programs, std::vector<std::string> argv, Wire wire,
                    const std::string& ready, double seconds) {
    folder_ = CopyFolder(programs.example);
    if (folder_.empty()) return false;
    std::string line;
    int port = -1;
    if (wire == Wire::kPty) {
        pty_ = std::make_unique<Pty>();
        if (!pty_->Ok()) return false;
        line = pty_->SlavePath();
    } else {
        port = FreePort();
        line = "listen:127.0.0.1:" + std::to_string(port);
    }
    for (std::string& a : argv) {
        if (a == "%LINE%") a = line;
    }
    ChildSpec spec;
    spec.argv = argv;
    spec.env["DOORLIB_COM1"] = line;
    spec.env["DOORLIB_CONSOLE"] = "none";
    spec.folder = folder_;
    spec.logPath = folder_ + "/stderr.log";
    double start = Now();
    pid_ = StartChild(spec);
    if (pid_ < 0) return false;
    if (wire == Wire::kSocket) {
        socket_ = ConnectLoopback(port, seconds);
        if (socket_ < 0) return false;
    }
    if (!ReadUntil(Fd(), ready, seconds - (Now() - start), &seen_)) return false;
    secondsToReady_ = Now() - start;
    return true;
}

int Session::Fd() const {
    if (socket_ >= 0) return socket_;
    return pty_ ? pty_->Master() : -1;
}

const std::string& Session::LinePath() const {
    static const std::string none;
    return pty_ ? pty_->SlavePath() : none;
}

bool Session::Finish(double seconds) {
    if (pid_ <= 0) return true;
    bool ended = WaitChild(pid_, seconds) != -1;
    if (!ended) StopChild(pid_);
    pid_ = -1;
    return ended;
}

void Session::Stop() {
    if (pid_ > 0) StopChild(pid_);
    pid_ = -1;
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    pty_.reset();
    RemoveFolder(folder_);
    folder_.clear();
}

}  // namespace bench
