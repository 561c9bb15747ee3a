// One attached watcher: the loop over this terminal, the door's socket and the shell's
// pseudo-terminal.
#include "tools/doorwatch/AttachSession.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/KeyDecoder.h"
#include "platform/host/MonotonicClock.h"
#include "platform/host/WatchProtocol.h"
#include "tools/doorwatch/CellScreen.h"
#include "tools/doorwatch/WatchTerminal.h"

namespace doorwatch {

namespace watch = pc::host::watch;

namespace {

constexpr int kOverlayMs = 4000;
constexpr int kAnswerNoticeMs = 1000;
constexpr size_t kMaxQueuedKeys = 256;

int64_t NowMs() {
    return pc::host::MonotonicMillis();
}

// Who watches, as the other watchers and the list are told: user@terminal.
std::string Description(int terminal) {
    std::string user;
    if (passwd* pw = getpwuid(geteuid())) user = pw->pw_name;
    if (user.empty()) user = "uid " + std::to_string(geteuid());
    const char* tty = ttyname(terminal);
    std::string where = tty != nullptr ? tty : "";
    if (where.compare(0, 5, "/dev/") == 0) where.erase(0, 5);
    return watch::CleanDescription(where.empty() ? user : user + "@" + where);
}

int Connect(const std::string& path, std::string* error) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        *error = path + ": the path is too long for a socket";
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    int e = errno;
    close(fd);
    if (e == ECONNREFUSED) {
        *error = "the door has ended";
    } else if (e == EAGAIN) {
        *error = "the door takes no more watchers now";
    } else if (e == EACCES || e == EPERM) {
        *error = path + ": permission denied (only the door's own user or root may watch it)";
    } else {
        *error = path + ": " + std::strerror(e);
    }
    return -1;
}

class Session {
  public:
    Session(int socket, std::string name, WatchTerminal& terminal)
        : socket_(socket), name_(std::move(name)), terminal_(terminal) {}
    ~Session() {
        if (master_ >= 0) close(master_);
    }

    // Up to the welcome: false, with the farewell set, when it never comes.
    bool Attach();
    int Run();
    const std::string& Farewell() const { return farewell_; }
    int Status() const { return status_; }

  private:
    bool OpenShellTerminal(int* slave);
    void OfferShellTerminal(bool hungUp);
    void ReadSocket();
    void Handle(const uint8_t* message, size_t size);
    void ApplyScreen(const uint8_t* message, size_t size);
    void TakeHolder(uint8_t role, const std::string& holder);
    void ReadTerminal();
    void Keys(std::vector<pc::host::PcKey>& keys);
    void SendQueuedKeys();
    void ReadShell(short events);
    void EnterShell();
    void LeaveShell();
    void Signalled();
    void Resized();
    void ShowInfo();
    void End(int status, const std::string& farewell);

    int socket_;
    std::string name_;
    WatchTerminal& terminal_;
    CellScreen screen_;
    pc::host::KeyDecoder decoder_;
    int master_ = -1;
    int64_t masterMadeAt_ = -1000000;
    uint32_t masterSerial_ = 0;
    bool inShell_ = false;
    bool keys_ = false;
    std::string holder_;
    int node_ = 0;
    int64_t overlayUntil_ = 0;
    std::string queuedKeys_;
    bool ended_ = false;
    int status_ = 0;
    std::string farewell_;
};

bool Session::OpenShellTerminal(int* slave) {
    *slave = -1;
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        close(master);
        return false;
    }
    const char* path = ptsname(master);
    int fd = path != nullptr ? open(path, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0) {
        close(master);
        return false;
    }
    // The shell starts in this terminal's own mode and size.
    tcsetattr(fd, TCSANOW, &terminal_.OwnMode());
    winsize size{};
    if (ioctl(terminal_.Fd(), TIOCGWINSZ, &size) == 0) ioctl(master, TIOCSWINSZ, &size);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    if (master_ >= 0) close(master_);
    master_ = master;
    ++masterSerial_;
    masterMadeAt_ = NowMs();
    *slave = fd;
    return true;
}

// A fresh terminal for the next shell, once the last one has ended or hung up.
void Session::OfferShellTerminal(bool hungUp) {
    if (master_ >= 0) close(master_);
    master_ = -1;
    ++masterSerial_;
    // A door that hangs each one up at once, without a shell, gets no more.
    if (hungUp && NowMs() - masterMadeAt_ < 1000) return;
    int slave = -1;
    if (!OpenShellTerminal(&slave)) return;
    uint8_t message = watch::kShellTerminal;
    watch::Send(socket_, &message, 1, slave);
    close(slave);
}

bool Session::Attach() {
    int slave = -1;
    OpenShellTerminal(&slave);
    uint8_t buffer[watch::kMaxMessage];
    watch::Writer hello(buffer);
    hello.Byte(watch::kAttach).Byte(watch::kVersion).Text(Description(terminal_.Fd()));
    int sent = watch::Send(socket_, hello.Data(), hello.Size(), slave);
    if (slave >= 0) close(slave);
    if (sent == 0) {
        farewell_ = "doorwatch: node " + name_ + " does not take watchers now";
        return false;
    }
    // A door that refused at once has closed already; its reason is still there to read.
    int64_t noticeAt = NowMs() + kAnswerNoticeMs;
    bool noticed = false;
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {terminal_.SignalFd(), POLLIN, 0}};
        int64_t wait = noticed ? -1 : noticeAt - NowMs();
        if (!noticed && wait < 0) wait = 0;
        int r = poll(fds, 2, static_cast<int>(wait));
        if (r < 0 && errno != EINTR) return false;
        if (fds[1].revents & POLLIN) {
            char sig = 0;
            while (read(terminal_.SignalFd(), &sig, 1) == 1) {
                if (sig != SIGWINCH && sig != SIGCONT) {
                    farewell_ = "doorwatch: given up";
                    status_ = 128 + sig;
                    return false;
                }
            }
        }
        if (r == 0 && !noticed) {
            // A door in its shell, say, answers when it is back.
            std::fprintf(stderr, "doorwatch: waiting for node %s to answer...\n", name_.c_str());
            noticed = true;
            continue;
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        int fd = -1;
        ssize_t n = watch::Receive(socket_, buffer, sizeof buffer, &fd);
        if (fd >= 0) close(fd);
        if (n == 0) continue;
        if (n < 0) {
            farewell_ = "doorwatch: node " + name_ + " closed the connection";
            return false;
        }
        watch::Reader in(buffer, static_cast<size_t>(n));
        uint8_t kind = 0;
        in.Byte(&kind);
        if (kind == watch::kRefused) {
            std::string reason;
            in.Text(&reason);
            farewell_ = "doorwatch: node " + name_ + " refused: " + watch::CleanDescription(reason);
            return false;
        }
        uint8_t version = 0, role = 0;
        int16_t node = 0;
        std::string holder;
        if (kind != watch::kWelcome || !in.Byte(&version) || !in.Number(&node) || !in.Byte(&role) ||
            !in.Text(&holder)) {
            farewell_ =
                "doorwatch: node " + name_ + " answered in a way this doorwatch does not know";
            return false;
        }
        node_ = node;
        // Attached by the socket's path: the node as the door says it.
        if (name_.find('/') != std::string::npos) name_ = std::to_string(node_);
        keys_ = role == watch::kKeys;
        holder_ = watch::CleanDescription(holder);
        return true;
    }
}

int Session::Run() {
    terminal_.Enter();
    Resized();
    overlayUntil_ = NowMs() + kOverlayMs;
    ShowInfo();
    while (!ended_) {
        if (!inShell_) terminal_.Write(screen_.Draw());
        pollfd fds[4] = {
            {terminal_.Fd(), POLLIN, 0},
            {socket_, static_cast<short>(POLLIN | (queuedKeys_.empty() ? 0 : POLLOUT)), 0},
            {master_, POLLIN, 0},
            {terminal_.SignalFd(), POLLIN, 0}};
        int timeout = -1;
        int64_t now = NowMs();
        if (!inShell_ && decoder_.Pending()) timeout = pc::host::kEscapeDelayMs;
        if (overlayUntil_ > now) {
            int rest = static_cast<int>(overlayUntil_ - now);
            if (timeout < 0 || rest < timeout) timeout = rest;
        }
        uint32_t polledMaster = masterSerial_;
        int r = poll(fds, 4, timeout);
        if (r < 0) {
            if (errno == EINTR) continue;
            End(1, std::string("doorwatch: poll: ") + std::strerror(errno));
            break;
        }
        if (fds[3].revents & POLLIN) Signalled();
        if (!ended_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) ReadSocket();
        if (!ended_ && (fds[1].revents & POLLOUT)) SendQueuedKeys();
        // (The socket's news may have brought a new shell terminal meanwhile.)
        if (!ended_ && master_ >= 0 && fds[2].revents != 0 && polledMaster == masterSerial_) {
            ReadShell(fds[2].revents);
        }
        if (!ended_ && (fds[0].revents & POLLIN)) ReadTerminal();
        if (!ended_ && (fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN)) {
            End(1, "");  // the terminal is gone: nothing left to watch on
        }
        if (!ended_ && r == 0 && !inShell_ && decoder_.Pending()) {
            std::vector<pc::host::PcKey> keys;
            decoder_.Timeout(keys);
            Keys(keys);
        }
        if (overlayUntil_ != 0 && NowMs() >= overlayUntil_) {
            overlayUntil_ = 0;
            ShowInfo();
        }
    }
    if (!inShell_) terminal_.Write(screen_.Draw());
    terminal_.Leave();
    return status_;
}

void Session::End(int status, const std::string& farewell) {
    ended_ = true;
    status_ = status;
    farewell_ = farewell;
}

void Session::ReadSocket() {
    uint8_t buffer[watch::kMaxMessage];
    for (int n = 0; n < 64 && !ended_; ++n) {
        int fd = -1;
        ssize_t size = watch::Receive(socket_, buffer, sizeof buffer, &fd);
        if (fd >= 0) close(fd);
        if (size == 0) return;
        if (size < 0) {
            End(1, "doorwatch: the connection to node " + name_ + " was lost");
            return;
        }
        Handle(buffer, static_cast<size_t>(size));
    }
}

void Session::Handle(const uint8_t* message, size_t size) {
    watch::Reader in(message + 1, size - 1);
    switch (message[0]) {
        case watch::kScreen: ApplyScreen(message, size); break;
        case watch::kBell:
            if (!inShell_) terminal_.Write("\a");
            break;
        case watch::kHolder: {
            uint8_t role = 0;
            std::string holder;
            if (in.Byte(&role) && in.Text(&holder)) TakeHolder(role, holder);
            break;
        }
        case watch::kShellStart: EnterShell(); break;
        case watch::kShellEnd: LeaveShell(); break;
        case watch::kEnded: End(0, "doorwatch: the door on node " + name_ + " has ended"); break;
        case watch::kRefused: {
            std::string reason;
            in.Text(&reason);
            End(1, "doorwatch: node " + name_ + ": " + watch::CleanDescription(reason));
            break;
        }
        default: break;
    }
}

void Session::ApplyScreen(const uint8_t* message, size_t size) {
    if (size < watch::kScreenHeader) return;
    int row = message[2];
    int column = message[3];
    bool shown = message[4] != 0;
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) mask |= static_cast<uint32_t>(message[5 + i]) << (8 * i);
    size_t at = watch::kScreenHeader;
    for (int r = 0; r < watch::kRows; ++r) {
        if (!(mask & (1U << r))) continue;
        if (size - at < static_cast<size_t>(watch::kRowBytes)) return;
        screen_.SetRow(r + 1, message + at);
        at += watch::kRowBytes;
    }
    screen_.SetCursor(row, column, shown);
}

void Session::TakeHolder(uint8_t role, const std::string& holder) {
    bool had = keys_;
    keys_ = role == watch::kKeys;
    holder_ = watch::CleanDescription(holder);
    if (had != keys_) overlayUntil_ = NowMs() + kOverlayMs;
    ShowInfo();
}

void Session::ShowInfo() {
    // The way out first, so that a narrow terminal still shows it.
    std::string text = " doorwatch: node " + name_ + " - " + kDetachKeyName + " detaches - ";
    if (keys_) {
        text += "you have the keys";
    } else {
        text += "watching only, " + (holder_.empty() ? std::string("another sysop") : holder_) +
                " has the keys";
    }
    screen_.SetInfo(text, overlayUntil_ != 0);
}

void Session::ReadTerminal() {
    uint8_t buffer[512];
    ssize_t n = read(terminal_.Fd(), buffer, sizeof buffer);
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        End(1, "");
        return;
    }
    if (inShell_) {
        // The shell's terminal takes everything, the detach key too.
        size_t done = 0;
        while (master_ >= 0 && done < static_cast<size_t>(n)) {
            ssize_t w = write(master_, buffer + done, static_cast<size_t>(n) - done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno == EAGAIN) {
                pollfd p{master_, POLLOUT, 0};
                if (poll(&p, 1, 1000) <= 0) break;
                continue;
            }
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
        return;
    }
    std::vector<pc::host::PcKey> keys;
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buffer[i], keys);
    Keys(keys);
}

void Session::Keys(std::vector<pc::host::PcKey>& keys) {
    for (const pc::host::PcKey& key : keys) {
        if (key.ascii == kDetachKey) {
            uint8_t detach = watch::kDetach;
            watch::Send(socket_, &detach, 1);
            End(0, "doorwatch: detached from node " + name_ + "; the door goes on");
            return;
        }
        if (!keys_) continue;
        if (queuedKeys_.size() + 3 > kMaxQueuedKeys * 3) continue;
        queuedKeys_ += static_cast<char>(watch::kKey);
        queuedKeys_ += static_cast<char>(key.ascii);
        queuedKeys_ += static_cast<char>(key.scan);
    }
    SendQueuedKeys();
}

// Keys wait here, not in a blocking send, while the door is too busy to read them.
void Session::SendQueuedKeys() {
    while (queuedKeys_.size() >= 3) {
        int sent = watch::Send(socket_, queuedKeys_.data(), 3);
        if (sent == 0) return;
        if (sent < 0) {
            End(1, "doorwatch: the connection to node " + name_ + " was lost");
            return;
        }
        queuedKeys_.erase(0, 3);
    }
}

void Session::ReadShell(short events) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            // Output before the door said so: the shell has started all the same.
            if (!inShell_) EnterShell();
            terminal_.Write(std::string(buffer, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            if (!(events & POLLHUP)) return;
        }
        break;  // EIO: every slave has closed, the shell has ended
    }
    if (inShell_) {
        LeaveShell();
    } else {
        OfferShellTerminal(true);
    }
}

void Session::EnterShell() {
    if (inShell_) return;
    terminal_.Write(screen_.Draw() + screen_.HandOver());
    decoder_.Reset();
    inShell_ = true;
}

void Session::LeaveShell() {
    if (!inShell_) return;
    inShell_ = false;
    screen_.Invalidate();
    uint8_t repaint = watch::kRepaint;
    watch::Send(socket_, &repaint, 1);
    // What the shell left running loses its terminal, as when a terminal closes.
    OfferShellTerminal(false);
}

void Session::Signalled() {
    char sig = 0;
    while (read(terminal_.SignalFd(), &sig, 1) == 1) {
        switch (sig) {
            case SIGWINCH: Resized(); break;
            case SIGCONT: break;
            case SIGTSTP:
                if (inShell_) break;  // the shell's own job control has Ctrl-Z
                terminal_.Stop();
                Resized();
                break;
            default:
                End(128 + sig,
                    "doorwatch: stopped by signal " + std::to_string(sig) + "; the door goes on");
                return;
        }
    }
}

void Session::Resized() {
    int rows = 0, columns = 0;
    if (!terminal_.Size(&rows, &columns)) return;
    screen_.Resize(rows, columns);
    if (master_ >= 0) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    ShowInfo();
}

}  // namespace

int AttachTo(const std::string& socketPath, const std::string& name) {
    WatchTerminal terminal;
    std::string error;
    if (!terminal.Open(STDIN_FILENO, &error)) {
        std::fprintf(stderr, "doorwatch: %s; attaching needs one\n", error.c_str());
        return 2;
    }
    int socket = Connect(socketPath, &error);
    if (socket < 0) {
        std::fprintf(stderr, "doorwatch: node %s: %s\n", name.c_str(), error.c_str());
        return 1;
    }
    int status = 1;
    std::string farewell;
    {
        Session session(socket, name, terminal);
        status = session.Attach() ? session.Run() : (session.Status() != 0 ? session.Status() : 1);
        farewell = session.Farewell();
    }
    close(socket);
    if (!farewell.empty()) std::fprintf(stderr, "%s\n", farewell.c_str());
    return status;
}

}  // namespace doorwatch
