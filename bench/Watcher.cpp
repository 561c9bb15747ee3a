// A doorwatch for the figures with a watcher attached.
#include "bench/Watcher.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace bench {

Watcher::~Watcher() {
    Stop();
}

bool Watcher::Attach(const std::string& doorwatch, const std::string& folder,
                     const std::string& node, double seconds) {
    pty_ = std::make_unique<Pty>();
    if (!pty_->Ok()) return false;
    winsize size{};
    size.ws_row = 26;
    size.ws_col = 80;
    ioctl(pty_->Master(), TIOCSWINSZ, &size);
    ChildLaunch launch;
    launch.argv = {doorwatch, "-d", folder, node};
    launch.env["TERM"] = "xterm-256color";
    launch.terminal = pty_->SlavePath();
    pid_ = StartChild(launch);
    if (pid_ < 0) return false;
    std::string seen;
    if (!ReadUntil(pty_->Master(), "detaches", seconds, &seen)) return false;
    drainer_ = std::thread([this] { DrainLoop(); });
    return true;
}

void Watcher::DrainLoop() {
    while (!stop_.load()) {
        pollfd p{pty_->Master(), POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[4096];
        if (read(pty_->Master(), chunk, sizeof chunk) <= 0) return;
    }
}

void Watcher::Stop() {
    if (pid_ > 0) StopChild(pid_);
    pid_ = -1;
    stop_ = true;
    if (drainer_.joinable()) drainer_.join();
    pty_.reset();
}

}  // namespace bench
