// Starting a program on a caller's line in a fresh copy of the example node.
#include "bench/Session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "bench/Proc.h"

namespace bench {

int Session::programCpu_ = -1;

Session::~Session() {
    Stop();
}

bool Session::Start(const Programs& programs, std::vector<std::string> argv, Wire wire,
                    const std::string& ready, double seconds) {
    folder_ = CopyFolder(programs.example);
    if (folder_.empty()) return false;
    std::string line;
    int port = -1;
    int passed = -1;
    ChildLaunch launch;
    switch (wire) {
        case Wire::kPty:
        case Wire::kForkedPty:
            pty_ = std::make_unique<Pty>();
            if (!pty_->Ok()) return false;
            line = wire == Wire::kPty ? pty_->SlavePath() : "stdio";
            if (wire == Wire::kForkedPty) launch.terminal = pty_->SlavePath();
            break;
        case Wire::kSocket:
            port = FreePort();
            line = "listen:127.0.0.1:" + std::to_string(port);
            break;
        case Wire::kPassedSocket:
            if (!ConnectedPair(&socket_, &passed)) return false;
            line = "fd:" + std::to_string(kPassedFd);
            launch.passed = passed;
            break;
    }
    for (std::string& a : argv) {
        if (a == "%LINE%") a = line;
    }
    launch.cpu = programCpu_;
    launch.argv = argv;
    launch.env["DOORLIB_COM1"] = line;
    launch.env["DOORLIB_CONSOLE"] = "none";
    for (const auto& [name, value] : env_) launch.env[name] = value;
    if (wantScreen_) {
        screen_ = std::make_unique<Pty>();
        if (!screen_->Ok()) return false;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(screen_->Master(), TIOCSWINSZ, &size);
        launch.env["DOORLIB_CONSOLE"] = screen_->SlavePath();
        launch.env["TERM"] = "xterm-256color";
    }
    launch.folder = folder_;
    if (!stderrOnLine_ || launch.terminal.empty()) launch.logPath = folder_ + "/stderr.log";
    double start = Now();
    pid_ = StartChild(launch);
    // The program has its own copy of a passed socket now.
    if (passed >= 0) close(passed);
    if (pid_ < 0) return false;
    if (wire == Wire::kSocket) {
        socket_ = ConnectLoopback(port, seconds);
        if (socket_ < 0) return false;
    }
    if (!ReadUntil(Fd(), ready, seconds - (Now() - start), &seen_)) return false;
    if (screen_) Drain(screen_->Master());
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
    screen_.reset();
    RemoveFolder(folder_);
    folder_.clear();
}

}  // namespace bench
