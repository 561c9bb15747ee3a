// Fuzz target: the door's watch socket, and whatever watchers send it. The door listens in
// a folder of its own (one per process) on a powered-on PC with a session announced; the
// input is a script of steps, each a command byte (low three bits) and its bytes:
//
//   0 C        a watcher connects (at most ten at a time)
//   1 C L ...  watcher C sends a message of L bytes; bits 3-4 of the command add
//              descriptors: none, a terminal, a file, or two of them
//   2 C        watcher C closes its end
//   3 R B      the door writes B on row R and refreshes its watchers
//   4          the bell
//   5 S        ALT+D typed on slot S: a shell starts on that watcher's terminal and ends
//   6 T        T times 10 ms pass (a silent connection is dropped after a second)
//   7 C        watcher C stops reading, or reads again
//
// After every step the door serves its socket and every reading watcher reads.
// Checked: everything the door sends is a whole message of a kind it may send (a screen
// with exactly the rows its mask names, texts inside their message); a list's line only
// answers a query, and the door then closes; a key reaches the keyboard only from a
// watcher that was told it has the keys (or one that stopped reading, and so may not have
// heard); and when the door ends, every descriptor it was given or made is closed.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Backends.h"
#include "platform/Keyboard.h"
#include "platform/SessionSummary.h"
#include "platform/TextScreen.h"
#include "platform/host/watch/WatchFolder.h"
#include "platform/host/watch/WatchProtocol.h"
#include "platform/host/watch/WatchService.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

namespace watch = pc::host::watch;

constexpr size_t kMaxClients = 10;
constexpr int kNode = 4;

std::string folder;
int terminalSlave = -1;  // a terminal to hand the door (its master stays open here)
int terminalMaster = -1;

void RemoveFolder() {
    if (!folder.empty()) rmdir(folder.c_str());
}

void SetUpOnce() {
    if (!folder.empty()) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/fuzz-watch-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FUZZ_CHECK(mkdtemp(name.data()) != nullptr, "a folder for the socket");
    folder = name.data();
    std::atexit(RemoveFolder);
    terminalMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    FUZZ_CHECK(terminalMaster >= 0 && grantpt(terminalMaster) == 0 && unlockpt(terminalMaster) == 0,
               "a pseudo-terminal");
    terminalSlave = open(ptsname(terminalMaster), O_RDWR | O_NOCTTY | O_CLOEXEC);
    FUZZ_CHECK(terminalSlave >= 0, "its slave");
}

void Summary(pc::SessionSummary* summary) {
    summary->node = kNode;
    summary->userName = Text("RON PRICE");
    summary->doorTitle = Text("- SF Beckon -");
    summary->startSeconds = 36000;
}

int OpenDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
    closedir(dir);
    return count - 1;  // the listing's own
}

struct Client {
    int fd = -1;
    bool welcomed = false;
    bool keys = false;      // as the door last told it
    bool everHeld = false;  // stopped reading once: it may not have heard of its keys
    bool holding = false;
    bool queried = false;  // its first message was a query
    bool spoke = false;    // it has sent a message
};

// Checks one message from the door and keeps what it says of this watcher's keys.
void Check(Client& c, const uint8_t* m, size_t n) {
    watch::Reader in(m + 1, n - 1);
    std::string text;
    uint8_t byte = 0;
    int16_t number = 0;
    switch (m[0]) {
        case watch::kSummary:
            FUZZ_CHECK(c.queried && !c.welcomed, "a list's line only answers a query");
            FUZZ_CHECK(in.Byte(&byte) && byte == watch::kVersion && in.Number(&number) &&
                           number == kNode && in.Number(&number) && in.Text(&text) &&
                           in.Text(&text) && in.Text(&text),
                       "a whole list line");
            break;
        case watch::kWelcome:
            FUZZ_CHECK(!c.welcomed && !c.queried, "one welcome, to an attach");
            FUZZ_CHECK(in.Byte(&byte) && byte == watch::kVersion && in.Number(&number) &&
                           number == kNode && in.Byte(&byte) && byte <= watch::kKeys &&
                           in.Text(&text),
                       "a whole welcome");
            c.welcomed = true;
            c.keys = byte == watch::kKeys;
            break;
        case watch::kHolder:
            FUZZ_CHECK(c.welcomed, "news of the keys to a watcher");
            FUZZ_CHECK(in.Byte(&byte) && byte <= watch::kKeys && in.Text(&text), "a whole holder");
            c.keys = byte == watch::kKeys;
            break;
        case watch::kScreen: {
            FUZZ_CHECK(c.welcomed && n >= watch::kScreenHeader, "a screen to a watcher");
            uint32_t mask = m[5] | m[6] << 8 | m[7] << 16 | static_cast<uint32_t>(m[8]) << 24;
            FUZZ_CHECK((mask >> watch::kRows) == 0, "rows of the screen only");
            size_t rows = static_cast<size_t>(__builtin_popcount(mask));
            FUZZ_CHECK(n == watch::kScreenHeader + rows * watch::kRowBytes,
                       "exactly the rows of its mask");
            FUZZ_CHECK(m[1] <= 1 && m[4] <= 1, "flags are flags");
            break;
        }
        case watch::kBell:
        case watch::kShellStart:
        case watch::kShellEnd:
        case watch::kEnded: FUZZ_CHECK(c.welcomed && n == 1, "news to a watcher, one byte"); break;
        case watch::kRefused: FUZZ_CHECK(in.Text(&text), "a whole refusal"); break;
        default: FUZZ_CHECK(false, "a message of a kind the door sends");
    }
}

void ReadAll(std::vector<Client>& clients) {
    for (Client& c : clients) {
        if (c.fd < 0 || c.holding) continue;
        uint8_t m[watch::kMaxMessage + 1];
        for (;;) {
            int fd = -1;
            ssize_t n = watch::Receive(c.fd, m, sizeof m, &fd);
            FUZZ_CHECK(fd < 0, "the door sends no descriptor");
            if (n <= 0) break;
            FUZZ_CHECK(static_cast<size_t>(n) <= watch::kMaxMessage, "a message in bounds");
            Check(c, m, static_cast<size_t>(n));
        }
    }
}

void Serve(pc::host::WatchService& service) {
    for (int round = 0; round < 4; ++round) {
        pollfd fds[pc::host::WatchService::kMaxWatchers + 1];
        int count = service.Descriptors(fds, static_cast<int>(std::size(fds)));
        if (count == 0 || poll(fds, static_cast<nfds_t>(count), 0) <= 0) return;
        service.Serve(fds, count);
    }
}

int Connect() {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder + "/" + pc::host::WatchSocketName(kNode);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A message with any number of descriptors (the protocol's Send takes one).
bool SendWith(int socket, const uint8_t* data, size_t size, const std::vector<int>& fds) {
    iovec iov{const_cast<uint8_t*>(data), size};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    if (!fds.empty()) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds.data(), fds.size() * sizeof(int));
    }
    return sendmsg(socket, &msg, MSG_DONTWAIT | MSG_NOSIGNAL) > 0;
}

// Keys the door took since the last look, all of them.
int DrainKeys() {
    int keys = 0;
    while (pc::KeyPressed()) {
        if (pc::ReadKey() == 0) pc::ReadKey();
        ++keys;
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    fuzz::Begin();
    pc::AnnounceSession(Summary);
    DrainKeys();
    int before = OpenDescriptors();
    int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
    {
        std::string made, error;
        pc::host::WatchSetting setting;
        setting.folder = folder;
        setting.given = true;
        int folderFd = pc::host::PrepareWatchFolder(setting, geteuid(), &made, &error);
        FUZZ_CHECK(folderFd >= 0 && made == folder, error.c_str());
        pc::host::WatchService service(folderFd, folder, pc::InstalledBackends().clock);
        service.Refresh();
        FUZZ_CHECK(!service.SocketPath().empty(), "the door listens");
        uint8_t* video = pc::VideoMemory(pc::DisplaySegment());

        std::vector<Client> clients;
        int allowedKeys = 0, typedKeys = 0;
        size_t at = 0;
        auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
        auto pick = [&]() -> Client* {
            uint8_t which = next();
            return clients.empty() ? nullptr : &clients[which % clients.size()];
        };
        while (at < size) {
            uint8_t command = next();
            switch (command & 7) {
                case 0:
                    if (clients.size() < kMaxClients) {
                        Client c;
                        c.fd = Connect();
                        if (c.fd >= 0) clients.push_back(c);
                    }
                    break;
                case 1: {
                    Client* c = pick();
                    size_t length = next();
                    length = std::min(length, size - at);
                    const uint8_t* message = data + at;
                    at += length;
                    if (c == nullptr || c->fd < 0 || length == 0) break;
                    std::vector<int> fds;
                    switch ((command >> 3) & 3) {
                        case 1: fds = {terminalSlave}; break;
                        case 2: fds = {file}; break;
                        case 3: fds = {terminalSlave, file}; break;
                        default: break;
                    }
                    if (!SendWith(c->fd, message, length, fds)) break;
                    if (!c->spoke) c->queried = message[0] == watch::kQuery;
                    c->spoke = true;
                    if (message[0] == watch::kKey && length == 3 && (c->keys || c->everHeld))
                        ++allowedKeys;
                    break;
                }
                case 2:
                    if (Client* c = pick(); c != nullptr && c->fd >= 0) {
                        close(c->fd);
                        c->fd = -1;
                    }
                    break;
                case 3: {
                    uint8_t row = next() % pc::kScreenRows;
                    uint8_t ch = next();
                    for (int column = 0; column < pc::kScreenColumns; ++column)
                        video[(row * pc::kScreenColumns + column) * 2] = ch;
                    service.Refresh();
                    break;
                }
                case 4: service.Bell(); break;
                case 5: {
                    int terminal = -1;
                    if (pc::Display* shell = service.ShellConsole(next(), &terminal)) {
                        FUZZ_CHECK(isatty(terminal), "a shell only on a terminal");
                        shell->Suspend();
                        Serve(service);
                        shell->Resume();
                    }
                    break;
                }
                case 6: fuzz::AdvanceClock(next() * 10000000ULL); break;
                case 7:
                    if (Client* c = pick()) {
                        c->holding = !c->holding;
                        c->everHeld = true;
                    }
                    break;
            }
            Serve(service);
            typedKeys += DrainKeys();
            FUZZ_CHECK(typedKeys <= allowedKeys, "keys only from the watcher with the keys");
            ReadAll(clients);
            // A connection the door answered and closed is gone for this watcher.
            for (Client& c : clients) {
                if (c.fd >= 0 && c.queried && !c.holding) {
                    uint8_t probe;
                    if (recv(c.fd, &probe, 1, MSG_DONTWAIT | MSG_PEEK) == 0) {
                        close(c.fd);
                        c.fd = -1;
                    }
                }
            }
        }
        service.Close();
        ReadAll(clients);
        for (Client& c : clients) {
            if (c.fd >= 0) close(c.fd);
        }
    }
    close(file);
    DrainKeys();
    FUZZ_CHECK(OpenDescriptors() == before, "every descriptor closed when the door ends");
    return 0;
}
