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
#include <deque>
#include <vector>

#include "platform/Keyboard.h"
#include "platform/host/clock/MonotonicClock.h"
#include "platform/host/codec/KeyDecoder.h"
#include "platform/host/sys/Restarting.h"
#include "platform/host/watch/WatchProtocol.h"
#include "tools/doorwatch/CellScreen.h"
#include "tools/doorwatch/DoorReader.h"
#include "tools/doorwatch/NodeList.h"
#include "tools/doorwatch/WatchTerminal.h"

namespace doorwatch {

namespace watch = pc::host::watch;

namespace {

constexpr int kOverlayMs = 4000;
constexpr int kAnswerNoticeMs = 1000;
constexpr size_t kMaxQueued = 256;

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

class Session {
  public:
    Session(int socket, std::string name, std::string doorUser, WatchTerminal& terminal)
        : socket_(socket),
          name_(std::move(name)),
          doorUser_(std::move(doorUser)),
          terminal_(terminal) {}
    ~Session() {
        CloseShellTerminal();
        for (Outgoing& o : queued_) {
            if (o.fd >= 0) close(o.fd);
        }
    }

    // Up to the welcome: false, with the farewell set, when it never comes.
    bool Attach();
    int Run();
    const std::string& Farewell() const { return farewell_; }
    int Status() const { return status_; }

  private:
    // A message to the door, and the descriptor that goes with it (or -1).
    struct Outgoing {
        std::string bytes;
        int fd = -1;
    };

    bool OpenShellTerminal(int* slave);
    void PassShellTerminal();
    void CloseShellTerminal();
    void ReadSocket();
    void Handle(const uint8_t* message, size_t size);
    void TakeHolder(bool keys, const std::string& holder);
    void ReadTerminal();
    void Keys(std::vector<pc::host::PcKey>& keys);
    void Queue(std::string bytes, int fd = -1);
    void SendQueued();
    void ReadShell(short events);
    void EnterShell();
    void LeaveShell();
    void Signalled();
    void Resized();
    void ShowInfo();
    void End(int status, const std::string& farewell);

    int socket_;
    std::string name_;
    std::string doorUser_;  // shown when it is not this watcher's own user
    WatchTerminal& terminal_;
    CellScreen screen_;
    pc::host::KeyDecoder decoder_;
    // The master of the terminal the last ALT+D passed, while the door may use it.
    int master_ = -1;
    uint32_t masterSerial_ = 0;
    bool inShell_ = false;
    bool keys_ = false;
    std::string holder_;
    int node_ = 0;
    int64_t overlayUntil_ = 0;
    std::deque<Outgoing> queued_;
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
    CloseShellTerminal();
    master_ = master;
    *slave = fd;
    return true;
}

// ALT+D: a fresh terminal goes ahead of the key, so the door has it when the key comes.
// One a press: one passed before and not yet sent is taken back.
void Session::PassShellTerminal() {
    for (auto it = queued_.begin(); it != queued_.end();) {
        if (it->fd < 0) {
            ++it;
            continue;
        }
        close(it->fd);
        it = queued_.erase(it);
    }
    int slave = -1;
    if (!OpenShellTerminal(&slave)) return;
    Queue(std::string(1, static_cast<char>(watch::kShellTerminal)), slave);
}

void Session::CloseShellTerminal() {
    if (master_ >= 0) close(master_);
    master_ = -1;
    ++masterSerial_;
}

bool Session::Attach() {
    uint8_t buffer[watch::kMaxMessage];
    watch::Writer hello(buffer);
    hello.Byte(watch::kAttach).Byte(watch::kVersion).Text(Description(terminal_.Fd()));
    int sent = watch::Send(socket_, hello.Data(), hello.Size());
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
        Answer answer = ReadAnswer(buffer, static_cast<size_t>(n));
        if (answer.kind == Answer::Kind::kRefused) {
            farewell_ = "doorwatch: node " + name_ + " refused: " + answer.text;
            return false;
        }
        if (answer.kind != Answer::Kind::kWelcome) {
            farewell_ =
                "doorwatch: node " + name_ + " answered in a way this doorwatch does not know";
            return false;
        }
        node_ = answer.node;
        // Attached by the socket's path: the node as the door says it.
        if (name_.find('/') != std::string::npos) name_ = std::to_string(node_);
        keys_ = answer.keys;
        holder_ = answer.text;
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
        pollfd fds[4] = {{terminal_.Fd(), POLLIN, 0},
                         {socket_, static_cast<short>(POLLIN | (queued_.empty() ? 0 : POLLOUT)), 0},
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
        if (!ended_ && (fds[1].revents & POLLOUT)) SendQueued();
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
    News news = ReadNews(message, size, screen_);
    switch (news.kind) {
        case News::Kind::kNothing:
        case News::Kind::kScreen: break;
        case News::Kind::kBell:
            if (!inShell_) terminal_.Write("\a");
            break;
        case News::Kind::kHolder: TakeHolder(news.keys, news.text); break;
        // Only on the terminal an ALT+D passed: a door cannot take the screen otherwise.
        case News::Kind::kShellStart:
            if (master_ >= 0) EnterShell();
            break;
        case News::Kind::kShellEnd: LeaveShell(); break;
        case News::Kind::kEnded:
            End(0, "doorwatch: the door on node " + name_ + " has ended");
            break;
        case News::Kind::kRefused: End(1, "doorwatch: node " + name_ + ": " + news.text); break;
    }
}

void Session::TakeHolder(bool keys, const std::string& holder) {
    bool had = keys_;
    keys_ = keys;
    holder_ = holder;
    if (had != keys_) overlayUntil_ = NowMs() + kOverlayMs;
    ShowInfo();
}

void Session::ShowInfo() {
    // The way out first, so that a narrow terminal still shows it.
    std::string text = " doorwatch: node " + name_ +
                       (doorUser_.empty() ? "" : " (user " + doorUser_ + ")") + " - " +
                       kDetachKeyName + " detaches - ";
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
    ssize_t n = pc::host::Restarting([&] { return read(terminal_.Fd(), buffer, sizeof buffer); });
    if (n <= 0) {
        if (n < 0 && errno == EAGAIN) return;
        End(1, "");
        return;
    }
    if (inShell_) {
        // The shell's terminal takes everything, the detach key too.
        size_t done = 0;
        while (master_ >= 0 && done < static_cast<size_t>(n)) {
            ssize_t w = pc::host::Restarting(
                [&] { return write(master_, buffer + done, static_cast<size_t>(n) - done); });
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
        if (!keys_ || queued_.size() >= kMaxQueued) continue;
        if (key.ascii == 0 && key.scan == pc::scan::kAltD) PassShellTerminal();
        std::string message(1, static_cast<char>(watch::kKey));
        message += static_cast<char>(key.ascii);
        message += static_cast<char>(key.scan);
        Queue(std::move(message));
    }
}

void Session::Queue(std::string bytes, int fd) {
    queued_.push_back({std::move(bytes), fd});
    SendQueued();
}

// Messages wait here, not in a blocking send, while the door is too busy to read them.
void Session::SendQueued() {
    while (!queued_.empty()) {
        Outgoing& next = queued_.front();
        int sent = watch::Send(socket_, next.bytes.data(), next.bytes.size(), next.fd);
        if (sent == 0) return;
        if (sent < 0) {
            End(1, "doorwatch: the connection to node " + name_ + " was lost");
            return;
        }
        if (next.fd >= 0) close(next.fd);
        queued_.pop_front();
    }
}

void Session::ReadShell(short events) {
    char buffer[4096];
    for (;;) {
        ssize_t n = pc::host::Restarting([&] { return read(master_, buffer, sizeof buffer); });
        if (n > 0) {
            // Output before the door said so: the shell has started all the same.
            if (!inShell_) EnterShell();
            terminal_.Write(std::string(buffer, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            if (!(events & POLLHUP)) return;
        }
        break;  // EIO: every slave has closed, the shell has ended
    }
    // The door let it go unused, or the shell ended: the next ALT+D brings another.
    if (inShell_) {
        LeaveShell();
    } else {
        CloseShellTerminal();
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
    Queue(std::string(1, static_cast<char>(watch::kRepaint)));
    // What the shell left running loses its terminal, as when a terminal closes.
    CloseShellTerminal();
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

int AttachTo(const TrustedFolder& folder, const std::string& socketName, const std::string& name) {
    WatchTerminal terminal;
    std::string error;
    if (!terminal.Open(STDIN_FILENO, &error)) {
        std::fprintf(stderr, "doorwatch: %s; attaching needs one\n", error.c_str());
        return 2;
    }
    uid_t doorUser = 0;
    bool refused = false;
    int socket = ConnectToDoor(folder, socketName, &doorUser, &error, &refused);
    if (socket < 0) {
        std::fprintf(stderr, "doorwatch: node %s: %s\n", name.c_str(), error.c_str());
        return 1;
    }
    int status = 1;
    std::string farewell;
    {
        Session session(socket, name, doorUser == geteuid() ? "" : UserName(doorUser), terminal);
        status = session.Attach() ? session.Run() : (session.Status() != 0 ? session.Status() : 1);
        farewell = session.Farewell();
    }
    close(socket);
    if (!farewell.empty()) std::fprintf(stderr, "%s\n", farewell.c_str());
    return status;
}

}  // namespace doorwatch
