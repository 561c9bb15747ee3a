// The fake door's process: one loop over its socket, its connections and the test's
// commands.
#include "tests/e2e/FakeWatchDoor.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/host/watch/WatchProtocol.h"
#include "tests/support/Clock.h"

namespace e2e {

namespace watch = pc::host::watch;

namespace {

// The newline ends the event: Count splits the log on it and ignores a line that has not got its
// newline yet.
void Say(int fd, const std::string& line) {
    std::string text = line + "\n";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
}

// Sends one whole screen as a single message. Mark fills the first cells, and every cell after it
// is a blank with attribute 0x07; a mark longer than the screen is cut off.
void SendScreen(int fd, const std::string& mark) {
    uint8_t buffer[watch::kMaxMessage];
    watch::Writer out(buffer);
    out.Byte(watch::kScreen).Byte(1).Byte(1).Byte(1).Byte(0);
    // Lowest byte first: 0x1FFFFFF goes out as FF FF FF 01.
    for (int shift = 0; shift < 32; shift += 8) out.Byte(static_cast<uint8_t>(0x1FFFFFF >> shift));
    for (int cell = 0; cell < watch::kRows * watch::kColumns; ++cell) {
        size_t i = static_cast<size_t>(cell);
        out.Byte(i < mark.size() ? static_cast<uint8_t>(mark[i]) : ' ').Byte(0x07);
    }
    watch::Send(fd, out.Data(), out.Size());
}

// Runs in the forked child and leaves only through _exit, so nothing of the test's own clean-up
// runs twice.
[[noreturn]] void Run(const FakeWatchDoor::Options& o, int events, int commands) {
    int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, o.path.c_str(), sizeof address.sun_path - 1);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
    // Groups go before the user, since a process that has given up root may no longer change them.
    // All of it comes before listen, because Linux shows a connecting client the credentials the
    // listener had at that call.
    if (o.listenAs && (setgroups(0, nullptr) != 0 || setgid(o.listenAs->gid) != 0 ||
                       setuid(o.listenAs->uid) != 0))
        _exit(3);
    // Closing the descriptor leaves the socket's name in the folder, with nobody accepting behind
    // it.
    if (!o.listen) {
        close(listener);
        listener = -1;
    } else if (listen(listener, 8) != 0) {
        _exit(4);
    }
    Say(events, "ready");
    std::vector<int> connections, attached, held;
    std::string command;
    for (;;) {
        std::vector<pollfd> fds = {{commands, POLLIN, 0}};
        if (listener >= 0) fds.push_back({listener, POLLIN, 0});
        for (int c : connections) fds.push_back({c, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        // Any event counts, a hang-up too: once the test closes its end, read gives 0 and the
        // child ends.
        if (fds[0].revents != 0) {
            char buffer[256];
            ssize_t n = read(commands, buffer, sizeof buffer);
            if (n <= 0) _exit(0);
            command.append(buffer, static_cast<size_t>(n));
            // A read may hold several commands or part of one: "a\nb" runs a and keeps b until its
            // newline comes.
            for (size_t end; (end = command.find('\n')) != std::string::npos;) {
                std::string mark = command.substr(0, end);
                command.erase(0, end + 1);
                for (int fd : held) close(fd);
                held.clear();
                for (int a : attached) {
                    // Each watcher gets twenty start and end pairs, then a start left open and the
                    // screen: 42 messages.
                    for (int i = 0; i < 20; ++i) {
                        uint8_t start = watch::kShellStart, done = watch::kShellEnd;
                        watch::Send(a, &start, 1);
                        watch::Send(a, &done, 1);
                    }
                    uint8_t start = watch::kShellStart;
                    watch::Send(a, &start, 1);
                    SendScreen(a, mark);
                }
            }
        }
        // Connections follow the command pipe and, if there is one, the listener. One accepted in
        // this round is not in fds yet, so it is first read in the next.
        size_t first = listener >= 0 ? 2 : 1;
        if (listener >= 0 && fds[1].revents != 0) {
            int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c >= 0) {
                connections.push_back(c);
                Say(events, "connected");
            }
        }
        std::vector<int> gone;
        for (size_t k = first; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            int c = fds[k].fd;
            uint8_t message[watch::kMaxMessage];
            int fd = -1;
            ssize_t n = watch::Receive(c, message, sizeof message, &fd);
            if (n == 0) continue;
            if (n < 0) {
                gone.push_back(c);
                continue;
            }
            Say(events, std::string("message ") + static_cast<char>(message[0]));
            if (fd >= 0) {
                Say(events, "terminal");
                held.push_back(fd);
            }
            // Three bytes exactly: the kind, then the two numbers, so 13 and 28 are told as "key
            // 13 28".
            if (message[0] == watch::kKey && n == 3)
                Say(events, "key " + std::to_string(message[1]) + " " + std::to_string(message[2]));
            if (!o.speaks) continue;
            uint8_t buffer[watch::kMaxMessage];
            watch::Writer out(buffer);
            if (message[0] == watch::kQuery) {
                out.Byte(watch::kSummary)
                    .Byte(watch::kVersion)
                    .Number(static_cast<int16_t>(o.node));
                out.Number(0).Text(o.caller).Text("FAKE DOOR").Text("");
                watch::Send(c, out.Data(), out.Size());
            } else if (message[0] == watch::kAttach) {
                out.Byte(watch::kWelcome)
                    .Byte(watch::kVersion)
                    .Number(static_cast<int16_t>(o.node));
                out.Byte(watch::kKeys).Text("");
                watch::Send(c, out.Data(), out.Size());
                SendScreen(c, "READY " + o.caller);
                attached.push_back(c);
            }
        }
        // Both lists must drop the descriptor, or a later connection given the same number would
        // pass for an attached one.
        for (int c : gone) {
            close(c);
            std::erase(connections, c);
            std::erase(attached, c);
        }
    }
}

}  // namespace

// If a pipe or the fork fails, pid_ stays at -1 or becomes it, and Ready returns false.
FakeWatchDoor::FakeWatchDoor(Options options) {
    int events[2], commands[2];
    if (pipe2(events, O_CLOEXEC) != 0) return;
    if (pipe2(commands, O_CLOEXEC) != 0) {
        close(events[0]);
        close(events[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // The child must not keep the command pipe's write end, or it would never see the test
        // close it.
        close(events[0]);
        close(commands[1]);
        Run(options, events[1], commands[0]);
    }
    // With the parent's copy closed, the child's death shows as POLLHUP, which Ready relies on.
    close(events[1]);
    close(commands[0]);
    events_ = events[0];
    commands_ = commands[1];
    fcntl(events_, F_SETFL, O_NONBLOCK);
}

FakeWatchDoor::~FakeWatchDoor() {
    if (commands_ >= 0) close(commands_);
    if (events_ >= 0) close(events_);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// The log is looked at before the clock, so a "ready" that has already come counts even with a
// time-out of 0.
bool FakeWatchDoor::Ready(int timeoutMs) {
    int64_t deadline = testsupport::NowMs() + timeoutMs;
    while (Count("ready") == 0) {
        int64_t left = deadline - testsupport::NowMs();
        if (left <= 0 || pid_ <= 0) return false;
        pollfd p{events_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
        // The child may have written "ready" and ended since Count looked, so the pipe is read
        // once more before giving up.
        if (p.revents & POLLHUP && Events().find("ready") == std::string::npos) return false;
    }
    return true;
}

// Returns the log itself, not a copy: a later call to Events or Count can add to what the caller
// holds.
const std::string& FakeWatchDoor::Events() {
    char buffer[512];
    ssize_t n;
    while (events_ >= 0 && (n = read(events_, buffer, sizeof buffer)) > 0)
        log_.append(buffer, static_cast<size_t>(n));
    return log_;
}

// Compares whole lines: "message" does not count "message K".
int FakeWatchDoor::Count(const std::string& line) {
    const std::string& all = Events();
    int count = 0;
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) break;
        if (all.compare(at, end - at, line) == 0) ++count;
        at = end + 1;
    }
    return count;
}

// Mark must hold no newline, as each one ends a command. This returns without waiting for the
// child to act on it.
void FakeWatchDoor::AskForTerminals(const std::string& mark) {
    std::string line = mark + "\n";
    ssize_t ignored = write(commands_, line.data(), line.size());
    (void)ignored;
}

}  // namespace e2e
