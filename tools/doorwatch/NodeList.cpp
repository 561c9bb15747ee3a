// Finding and asking the running doors.
#include "tools/doorwatch/NodeList.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/Cp437.h"
#include "platform/host/MonotonicClock.h"
#include "platform/host/WatchFolder.h"
#include "platform/host/WatchProtocol.h"

namespace doorwatch {

namespace watch = pc::host::watch;

namespace {

// Looks through the folders for door sockets, sends each door it can reach a query, then collects
// the answers under one shared deadline and formats them as a table. Queries all go out before any
// answer is awaited, so a slow door does not hold up the others. FindNodes keeps nodes and sockets
// in step, the same index meaning the same door and -1 meaning no answer is awaited; sorting
// therefore has to come last. Sockets that refuse a connection are removed on the way.
int64_t NowMs() {
    return pc::host::MonotonicMillis();
}

// Connects without waiting; the descriptor, or -1 with errno set.
int ConnectTo(const std::string& path) {
    sockaddr_un address{};
    // The comparison keeps a byte for the ending null: where sun_path has 108 bytes, a path of 107
    // still fits.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A full listen queue (EAGAIN) or a connection under way still means a door is there, so the
    // descriptor is returned though it may not be connected yet.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS) {
        return fd;
    }
    // close may change errno, and callers need the connect error to tell a stale socket from a
    // denied one.
    int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// A socket nobody listens on any more goes, under the folder's lock that doors take
// while they look for and make their own.
void RemoveStale(const std::string& folder, const std::string& path) {
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    // If another process holds the lock, the stale socket is simply left for a later run.
    if (flock(dir, LOCK_EX | LOCK_NB) == 0) {
        struct stat st {};
        int fd = -1;
        if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            // The connection is tried again under the lock, because a new door may have taken the
            // path since the first refusal and unlinking would then cut off a live one.
            fd = ConnectTo(path);
            if (fd < 0 && errno == ECONNREFUSED) unlink(path.c_str());
        }
        if (fd >= 0) close(fd);
        flock(dir, LOCK_UN);
    }
    close(dir);
}

std::string Shown(const std::string& cp437) {
    return pc::host::Cp437ToUtf8(cp437);
}

// Characters in UTF-8 text.
size_t Width(const std::string& utf8) {
    size_t n = 0;
    for (char c : utf8) {
        // UTF-8 continuation bytes have the form 10xxxxxx; counting the others counts characters,
        // so a 3-byte glyph adds one.
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::string Padded(const std::string& utf8, size_t width) {
    size_t w = Width(utf8);
    return w >= width ? utf8 : utf8 + std::string(width - w, ' ');
}

bool ReadSummary(const uint8_t* data, size_t size, NodeEntry* entry) {
    watch::Reader in(data, size);
    uint8_t kind = 0, version = 0;
    int16_t node = 0, minutes = 0;
    std::string name, title, holder;
    // The reads must follow the order of the message. The node number is read only to get past it,
    // as the entry keeps the one from the socket's name. Nothing is stored until all fields have
    // been read, so a bad message leaves the entry unchanged.
    if (!in.Byte(&kind) || kind != watch::kSummary || !in.Byte(&version) ||
        version != watch::kVersion || !in.Number(&node) || !in.Number(&minutes) ||
        !in.Text(&name) || !in.Text(&title) || !in.Text(&holder)) {
        return false;
    }
    entry->minutes = minutes;
    entry->userName = Shown(name);
    entry->doorTitle = Shown(title);
    entry->keyHolder = watch::CleanDescription(holder);
    entry->state = NodeEntry::State::kAnswered;
    return true;
}

}  // namespace

std::string NodeEntry::Name() const {
    std::string name = std::to_string(node);
    // Node 1 with pid 0 is "1"; with pid 12345 it is "1.12345".
    if (pid > 0) {
        name += '.';
        name += std::to_string(pid);
    }
    return name;
}

std::vector<NodeEntry> FindNodes(const std::vector<std::string>& folders, int timeoutMs) {
    std::vector<NodeEntry> nodes;
    std::vector<int> sockets;
    for (const std::string& folder : folders) {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) continue;
        // The names are gathered before any is tried, so removing a stale socket does not change
        // the directory while it is being read.
        std::vector<std::string> names;
        while (dirent* e = readdir(dir)) names.emplace_back(e->d_name);
        closedir(dir);
        for (const std::string& name : names) {
            NodeEntry entry;
            if (!pc::host::ParseWatchSocketName(name, &entry.node, &entry.pid)) continue;
            entry.path = folder + "/" + name;
            struct stat st {};
            if (lstat(entry.path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
            int fd = ConnectTo(entry.path);
            if (fd < 0) {
                // Other errors, such as a socket that vanished meanwhile, drop the entry without a
                // word.
                if (errno == ECONNREFUSED) {
                    RemoveStale(folder, entry.path);
                } else if (errno == EACCES || errno == EPERM) {
                    entry.state = NodeEntry::State::kDenied;
                    nodes.push_back(entry);
                    // The -1 keeps the two vectors the same length, so later indexes still match.
                    sockets.push_back(-1);
                }
                continue;
            }
            uint8_t query = watch::kQuery;
            if (watch::Send(fd, &query, 1) <= 0) {
                close(fd);
                fd = -1;
            }
            nodes.push_back(entry);
            sockets.push_back(fd);
        }
    }

    // Every door answers at once; one that does not in time is busy (its shell, say).
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        // The poll list is rebuilt each round from the doors still awaited, and which leads back
        // to them: sockets 5, -1, 7 give descriptors 5, 7 and indexes 0, 2.
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (sockets[i] < 0) continue;
            fds.push_back({sockets[i], POLLIN, 0});
            which.push_back(i);
        }
        // The time left is worked out anew each round, so early answers and interrupted polls do
        // not stretch the wait: ten silent doors still cost one timeout, not ten.
        int64_t left = deadline - NowMs();
        if (fds.empty() || left <= 0) break;
        if (poll(fds.data(), fds.size(), static_cast<int>(left)) < 0 && errno != EINTR) break;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            size_t i = which[k];
            uint8_t buffer[watch::kMaxMessage];
            int fd = -1;
            ssize_t n = watch::Receive(sockets[i], buffer, sizeof buffer, &fd);
            // A descriptor that came along with the message is of no use here and would leak if
            // left open.
            if (fd >= 0) close(fd);
            // Zero keeps the socket for the next round; an answer or an error ends the wait for
            // that door.
            if (n == 0) continue;
            if (n > 0 && !ReadSummary(buffer, static_cast<size_t>(n), &nodes[i])) {
                nodes[i].state = NodeEntry::State::kBusy;
            }
            close(sockets[i]);
            sockets[i] = -1;
        }
    }
    for (int fd : sockets) {
        if (fd >= 0) close(fd);
    }
    std::stable_sort(nodes.begin(), nodes.end(), [](const NodeEntry& a, const NodeEntry& b) {
        // Numbers are compared, not text, so node 2 comes before 10, and a node's own door, with
        // pid 0, before those beside it.
        return a.node != b.node ? a.node < b.node : a.pid < b.pid;
    });
    return nodes;
}

std::string NodeTable(const std::vector<NodeEntry>& nodes) {
    std::string out = Padded("NODE", 8) + Padded("CALLER", 26) + Padded("DOOR", 26) +
                      Padded("MINUTES", 9) + "KEYS\n";
    for (const NodeEntry& n : nodes) {
        out += Padded(n.Name(), 8);
        switch (n.state) {
            case NodeEntry::State::kAnswered: {
                std::string minutes = std::to_string(n.minutes);
                // Padding to 25 plus a space fills the 26 of the heading and still parts the
                // columns when a name is too long, since Padded does not cut. Minutes are
                // right-aligned in 7 with two spaces after, making 9: a 5 gets six spaces before
                // it.
                out += Padded(n.userName, 25) + " " + Padded(n.doorTitle, 25) + " " +
                       std::string(minutes.size() < 7 ? 7 - minutes.size() : 0, ' ') + minutes +
                       "  " + (n.keyHolder.empty() ? "-" : n.keyHolder);
                break;
            }
            case NodeEntry::State::kBusy:
                out += "(not answering: the door is busy, in a shell perhaps)";
                break;
            case NodeEntry::State::kDenied: out += "(another user's door)"; break;
        }
        out += "\n";
    }
    return out;
}

}  // namespace doorwatch
