// Finding and asking the running doors.
#include "tools/doorwatch/NodeList.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "platform/host/clock/MonotonicClock.h"
#include "platform/host/watch/WatchProtocol.h"
#include "tools/doorwatch/DoorReader.h"

namespace doorwatch {

namespace watch = pc::host::watch;

namespace {

// Surveys the running doors and formats the result for printing. FindNodes takes each place
// through CheckFolder, connects to the sockets in accepted folders, checks the door behind each
// and sends it a query, then collects the answers under one shared deadline. During this, the list
// of descriptors runs parallel to the list of nodes, so an index means the same door in both until
// the final sort. ConnectToDoor repeats the connection and door check for a single socket and
// turns errno into a message. NodeTable and RefusalText print what the survey found.
int64_t NowMs() {
    return pc::host::MonotonicMillis();
}

// Node 3 with pid 0 becomes "3", and with pid 512 it becomes "3.512".
std::string NameOf(int node, pid_t pid) {
    std::string name = std::to_string(node);
    if (pid > 0) {
        name += '.';
        name += std::to_string(pid);
    }
    return name;
}

// A socket nobody listens on any more goes, under the folder's lock that doors take
// while they look for and make their own.
void RemoveStale(const TrustedFolder& folder, const std::string& name) {
    // LOCK_NB: when the lock is held elsewhere the socket is simply left for a later survey, so
    // the survey does not hang here.
    if (flock(folder.fd, LOCK_EX | LOCK_NB) != 0) return;
    struct stat st {};
    if (fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode)) {
        // Connects again now that the lock is held. A door may have put a new socket under this
        // name since the caller was refused, and removing the file on the strength of that earlier
        // refusal would cut off a live door.
        int fd = ConnectIn(folder, name);
        if (fd < 0 && errno == ECONNREFUSED) unlinkat(folder.fd, name.c_str(), 0);
        if (fd >= 0) close(fd);
    }
    flock(folder.fd, LOCK_UN);
}

std::vector<std::string> Entries(const TrustedFolder& folder) {
    std::vector<std::string> names;
    // A fresh open has its own read position and can be given to closedir, while folder.fd stays
    // open for later calls.
    int fd = openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return names;
    }
    while (dirent* e = readdir(dir)) names.emplace_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Characters in UTF-8 text.
size_t Width(const std::string& utf8) {
    size_t n = 0;
    for (char c : utf8) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte
        // letter such as "é" has width 1.
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::string Padded(const std::string& utf8, size_t width) {
    size_t w = Width(utf8);
    // Text that is already too wide is returned whole, not cut, and pushes the rest of its row to
    // the right.
    return w >= width ? utf8 : utf8 + std::string(width - w, ' ');
}

// A column's text and the blank after it.
std::string Column(const std::string& utf8, size_t width) {
    return Padded(utf8, width - 1) + " ";
}

}  // namespace

std::string NodeEntry::Name() const {
    return NameOf(node, pid);
}

bool Refusal::Concerns(const std::string& nodeName) const {
    if (sockets.empty()) return true;  // a folder whose sockets are not known: any node
    for (const std::string& socket : sockets) {
        int node = 0;
        pid_t pid = 0;
        if (!pc::host::ParseWatchSocketName(socket, &node, &pid)) continue;
        // A bare number matches every door of that node: "3" matches both "3" and "3.512", while
        // "3.512" matches that one door.
        if (NameOf(node, pid) == nodeName || std::to_string(node) == nodeName) return true;
    }
    return false;
}

std::string Refusal::Line() const {
    // The refusal is for a socket when its path ends in a slash and its only socket name, as in
    // "/run/doors/" followed by that name. Adding "holds" would then just repeat it.
    std::string line = path + ": " + reason;
    // A folder says which nodes it pretends to hold; a socket names itself.
    bool isSocket =
        sockets.size() == 1 && path.size() > sockets[0].size() &&
        path.compare(path.size() - sockets[0].size() - 1, std::string::npos, "/" + sockets[0]) == 0;
    for (size_t i = 0; i < sockets.size() && !isSocket; ++i)
        line += (i == 0 ? "; holds " : ", ") + sockets[i];
    return line;
}

int ConnectToDoor(const TrustedFolder& folder, const std::string& socketName, uid_t* doorUser,
                  std::string* error, bool* refused) {
    *refused = false;
    int fd = ConnectIn(folder, socketName);
    if (fd < 0) {
        // errno is copied first, since building the strings below may change it.
        int e = errno;
        const std::string path = folder.path + "/" + socketName;
        if (e == ECONNREFUSED || e == ENOENT) {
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
    // This runs before the descriptor is handed out, so a caller gets a connection only to a door
    // that passed. *refused tells this case from an ordinary failure to connect.
    std::string reason = CheckDoor(fd, folder, doorUser);
    if (!reason.empty()) {
        close(fd);
        *error = "refused, not attached: " + reason;
        *refused = true;
        return -1;
    }
    return fd;
}

Survey FindNodes(const std::vector<pc::host::WatchPlace>& places, uid_t watcher, int timeoutMs) {
    Survey survey;
    std::vector<int> sockets;
    std::set<std::pair<dev_t, ino_t>> seen;  // a folder reached by two paths is one
    for (const pc::host::WatchPlace& place : places) {
        FolderCheck check = CheckFolder(place, watcher);
        if (check.missing) continue;
        if (check.folder == nullptr) {
            if (!check.shared || !check.sockets.empty())
                survey.refused.push_back({place.folder, check.reason, check.sockets});
            continue;
        }
        struct stat st {};
        // Device and inode identify the directory whatever path led to it. Without this, two
        // places naming one folder would list its doors twice.
        if (fstat(check.folder->fd, &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second)
            continue;
        for (const std::string& name : Entries(*check.folder)) {
            NodeEntry entry;
            if (!pc::host::ParseWatchSocketName(name, &entry.node, &entry.pid)) continue;
            entry.folder = check.folder;
            entry.socketName = name;
            // AT_SYMLINK_NOFOLLOW looks at the entry itself, so a link to a socket elsewhere is
            // passed over.
            if (fstatat(check.folder->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISSOCK(st.st_mode)) {
                continue;
            }
            int fd = ConnectIn(*check.folder, name);
            if (fd < 0) {
                // ECONNREFUSED means a socket file without a listener, which is cleared away.
                // Denied and full doors are still listed because they do exist; after other
                // errors, such as the file having just gone, the entry is dropped.
                if (errno == ECONNREFUSED) {
                    RemoveStale(*check.folder, name);
                } else if (errno == EACCES || errno == EPERM || errno == EAGAIN) {
                    entry.state =
                        errno == EAGAIN ? NodeEntry::State::kBusy : NodeEntry::State::kDenied;
                    survey.nodes.push_back(entry);
                    // The -1 keeps the two lists the same length and marks a node from which no
                    // answer is awaited. Whatever adds to one list must add to the other.
                    sockets.push_back(-1);
                }
                continue;
            }
            std::string reason = CheckDoor(fd, *check.folder, &entry.doorUser);
            if (!reason.empty()) {
                close(fd);
                survey.refused.push_back({entry.Path(), reason, {name}});
                continue;
            }
            entry.doorUserKnown = true;
            uint8_t query = watch::kQuery;
            // A door that could not be asked stays in the list and keeps the initial state kBusy.
            if (watch::Send(fd, &query, 1) <= 0) {
                close(fd);
                fd = -1;
            }
            survey.nodes.push_back(entry);
            sockets.push_back(fd);
        }
    }

    // Every door answers at once; one that does not in time is busy (its shell, say).
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        // Built anew each round, because answered sockets have become -1. The list which leads
        // from a place in fds back to the index in nodes and sockets.
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (sockets[i] < 0) continue;
            fds.push_back({sockets[i], POLLIN, 0});
            which.push_back(i);
        }
        // Recomputed each round, so timeoutMs bounds the whole wait: with 500 given and 200
        // already spent, the next poll gets at most 300.
        int64_t left = deadline - NowMs();
        if (fds.empty() || left <= 0) break;
        // After EINTR every revents is still the 0 set above, so the loop below skips them all and
        // the next round polls again.
        if (poll(fds.data(), fds.size(), static_cast<int>(left)) < 0 && errno != EINTR) break;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            size_t i = which[k];
            uint8_t buffer[watch::kMaxMessage];
            int fd = -1;
            ssize_t n = watch::Receive(sockets[i], buffer, sizeof buffer, &fd);
            // A summary needs no descriptor, so one that came with the message is closed here or
            // it would leak.
            if (fd >= 0) close(fd);
            if (n == 0) continue;
            Summary summary;
            if (n > 0 && ReadSummary(buffer, static_cast<size_t>(n), &summary)) {
                NodeEntry& entry = survey.nodes[i];
                entry.state = NodeEntry::State::kAnswered;
                entry.minutes = summary.minutes;
                entry.userName = summary.userName;
                entry.doorTitle = summary.doorTitle;
                entry.keyHolder = summary.keyHolder;
            }
            // Each door gets one chance: after a failed receive or an unreadable message the
            // socket is closed too, and the node stays kBusy. Only n == 0 above keeps it waiting.
            close(sockets[i]);
            sockets[i] = -1;
        }
    }
    // What is still open here belongs to doors that did not answer before the wait ended.
    for (int fd : sockets) {
        if (fd >= 0) close(fd);
    }
    // Sorting has to wait until the answers are in, since it breaks the match between nodes and
    // sockets. Doors of one node follow each other by pid, and pid 0 comes first.
    std::stable_sort(survey.nodes.begin(), survey.nodes.end(),
                     [](const NodeEntry& a, const NodeEntry& b) {
                         return a.node != b.node ? a.node < b.node : a.pid < b.pid;
                     });
    return survey;
}

std::string NodeTable(const std::vector<NodeEntry>& nodes) {
    std::string out = Column("NODE", 8) + Column("USER", 10) + Column("CALLER", 24) +
                      Column("DOOR", 22) + Padded("MINUTES", 9) + "KEYS\n";
    for (const NodeEntry& n : nodes) {
        out += Column(n.Name(), 8) + Column(n.doorUserKnown ? UserName(n.doorUser) : "?", 10);
        switch (n.state) {
            case NodeEntry::State::kAnswered: {
                std::string minutes = std::to_string(n.minutes);
                // Minutes are right-aligned in seven places and followed by two blanks, which
                // fills the nine of the heading: 42 gets five blanks before it.
                out += Column(n.userName, 24) + Column(n.doorTitle, 22) +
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

std::string RefusalText(const std::vector<Refusal>& refused) {
    if (refused.empty()) return "";
    std::string out = "Refused, never attached:\n";
    for (const Refusal& r : refused) out += "  " + r.Line() + "\n";
    return out;
}

}  // namespace doorwatch
