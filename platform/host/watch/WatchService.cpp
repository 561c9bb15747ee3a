// The watch socket and its watchers, on the door's thread.
#include "platform/host/watch/WatchService.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Keyboard.h"
#include "platform/SessionSummary.h"
#include "platform/host/sys/Restarting.h"
#include "platform/host/watch/WatchFolder.h"

namespace pc::host {

namespace {

constexpr int kListenBacklog = 8;
constexpr int kListenTries = 20;  // refreshes that find the folder locked by another door
// Bounds how long one talkative watcher can hold the door's thread. What is left stays in its
// socket, and the next poll reports it readable again.
constexpr int kMessagesPerServe = 32;
constexpr int kAcceptsPerServe = 16;
constexpr uint64_t kNanosPerMilli = 1000000ULL;
// A connection that has said nothing this long makes room for a new one.
constexpr uint64_t kPendingPatienceNanos = 1000 * kNanosPerMilli;
// After accept fails for want of descriptors, the listener rests this long.
constexpr uint64_t kListenRestNanos = 1000 * kNanosPerMilli;
constexpr uint16_t kCursorHidden = 0x2000;

// What Probe found behind a name. Only kStale lets TryListen remove the name; kOther covers every
// doubtful case and is treated like a live door.
enum class SocketState : uint8_t { kAbsent, kStale, kLive, kOther };

// Fails rather than cutting a path short. The terminating zero must fit too, so with Linux's
// 108-byte sun_path the longest path taken is 107 characters.
bool FillAddress(const std::string& path, sockaddr_un* address) {
    if (path.size() >= sizeof address->sun_path) return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a door still listens on the socket name in the folder.
SocketState Probe(int folderFd, const std::string& name, const std::string& path) {
    struct stat st {};
    // A symbolic link is judged as itself and not by its target, so a link placed under the name
    // counts as kOther.
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? SocketState::kAbsent : SocketState::kOther;
    if (!S_ISSOCK(st.st_mode)) return SocketState::kOther;
    sockaddr_un address{};
    if (!FillAddress(path, &address)) return SocketState::kOther;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return SocketState::kOther;
    int r = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Saved before close, which may change errno.
    int error = errno;
    close(fd);
    // The connect does not block, so a listener whose backlog is full answers EAGAIN; that still
    // proves a door is there. ECONNREFUSED means the name has outlived its listener.
    if (r == 0 || error == EAGAIN || error == EINPROGRESS) return SocketState::kLive;
    return error == ECONNREFUSED ? SocketState::kStale : SocketState::kOther;
}

// Minutes between two times of day in seconds, across one midnight, as the status bar
// counts them.
int16_t MinutesBetween(int32_t start, int32_t now) {
    // A start later than now means midnight has passed. From 23:55 (86100) to 00:05 (300) gives
    // 300 + 86400 - 86100 = 600 seconds, so 10 minutes.
    int32_t elapsed = now >= start ? now - start : now + 86400 - start;
    return static_cast<int16_t>(elapsed / 60);
}

}  // namespace

// One slot of the fixed table. It goes from kFree to kPending on accept and to kWatching on a good
// attach; Drop or Close brings it back to kFree. The slot's index, plus one, is also the key
// source that ShellConsole receives.
struct WatchService::Watcher {
    State state = State::kFree;
    uint32_t serial = 0;  // tells a connection from the one its slot held before
    int fd = -1;
    int shellTerminal = -1;
    // When the connection was accepted. It decides which silent connection makes room and, later,
    // which watcher inherits the keys.
    uint64_t since = 0;
    bool keys = false;
    bool inShell = false;
    // A screen could not be sent: what it has is unknown, so it gets the whole screen.
    bool behind = false;
    // True while shadow holds exactly what the watcher was last sent. When false, every row counts
    // as changed.
    bool shadowValid = false;
    // The socket was full when this news was due. Only the flag is kept: the message is composed
    // again when it can go, so it carries the state of that moment.
    bool holderOwed = false;
    bool shellEndOwed = false;
    int cursorRow = 0, cursorColumn = 0;
    bool cursorShown = false;
    std::string description;
    uint8_t shadow[kScreenBytes] = {};

    // Closes nothing, so both descriptors must be closed first. The shadow bytes may stay, since
    // shadowValid is false.
    void Reset() {
        state = State::kFree;
        serial = 0;
        fd = shellTerminal = -1;
        since = 0;
        keys = inShell = behind = shadowValid = holderOwed = shellEndOwed = false;
        cursorRow = cursorColumn = 0;
        cursorShown = false;
        description.clear();
    }
};

// The console a shell on a watcher's terminal suspends and resumes.
class WatchService::Shell : public Display {
  public:
    // The shells are made as an array without arguments, so each learns its service and slot here,
    // in the constructor of the service.
    void Bind(WatchService* service, int slot) {
        service_ = service;
        slot_ = slot;
    }
    void Refresh() override {}
    void Suspend() override { service_->BeginShell(slot_); }
    void Resume() override { service_->EndShell(slot_); }

  private:
    WatchService* service_ = nullptr;
    int slot_ = 0;
};

WatchService::WatchService(int folderFd, std::string folder, Clock* clock,
                           const struct stat* folderSeen)
    : folderFd_(folderFd),
      folder_(std::move(folder)),
      clock_(clock),
      watchers_(new Watcher[kMaxWatchers]),
      shells_(new Shell[kMaxWatchers]) {
    for (int i = 0; i < kMaxWatchers; ++i) shells_[i].Bind(this, i);
    if (folderSeen != nullptr) folderSeen_ = *folderSeen;
}

// Close still needs the folder's descriptor to remove the socket name, so the descriptor is closed
// after it.
WatchService::~WatchService() {
    Close();
    if (folderFd_ >= 0) close(folderFd_);
}

// An address for a name in the folder: through its descriptor where /proc allows.
std::string WatchService::PathOf(const std::string& name) {
    // The descriptor stays the folder's, so one look at it does for every name.
    if (!throughDescriptorChecked_) {
        // Set before the attempt, so a failure is remembered as well and later names go straight
        // to the plain path.
        throughDescriptorChecked_ = true;
        std::string path;
        bool reached = folderSeen_ ? PathThroughDescriptor(folderFd_, *folderSeen_, "", &path)
                                   : PathThroughDescriptor(folderFd_, "", &path);
        if (reached) throughDescriptor_ = path;
    }
    // The descriptor form is joined without a slash, so the stored prefix has to end in one.
    return !throughDescriptor_.empty() ? throughDescriptor_ + name : folder_ + "/" + name;
}

uint64_t WatchService::Now() const {
    return clock_ != nullptr ? clock_->MonotonicNanos() : 0;
}

// The address must lead to bindingName in the folder, since binding goes by the address but chmod
// and unlink go by the name. On failure the descriptor is closed here and the caller gets -1.
int WatchService::BoundAndListening(const sockaddr_un& address, const std::string& bindingName) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    // A binding name left by a door that died half-way is taken.
    bool bound = bind(fd, at, sizeof address) == 0;
    if (!bound && errno == EADDRINUSE && unlinkat(folderFd_, bindingName.c_str(), 0) == 0) {
        bound = bind(fd, at, sizeof address) == 0;
    }
    if (!bound) {
        close(fd);
        return -1;
    }
    // The mode is narrowed before listen, so nobody can connect while wider permissions from the
    // umask still apply.
    if (fchmodat(folderFd_, bindingName.c_str(), 0600, 0) != 0 || listen(fd, kListenBacklog) != 0) {
        unlinkat(folderFd_, bindingName.c_str(), 0);
        close(fd);
        return -1;
    }
    return fd;
}

// Called by Refresh until the socket listens or the tries are used up. A call before the session
// is announced does not count as a try.
bool WatchService::TryListen() {
    if (listenFd_ >= 0 || closed_ || listenAttempts_ >= kListenTries) return listenFd_ >= 0;
    SessionSummaryReader reader = AnnouncedSession();
    if (reader == nullptr) return false;
    ++listenAttempts_;
    SessionSummary summary;
    reader(&summary);

    // Doors starting together on one node must not both take a stale socket away: the
    // folder's lock keeps the look and the replacement together.
    if (folderFd_ < 0) {
        listenAttempts_ = kListenTries;
        return false;
    }
    if (flock(folderFd_, LOCK_EX | LOCK_NB) != 0) return false;  // the next refresh tries again
    // With the lock held this is the one real try. Setting the count to its limit makes the
    // outcome final, whether or not a socket comes of it.
    listenAttempts_ = kListenTries;
    // Bound and listening under a name of its own first, then given the node's name: a
    // watcher that finds the name never meets a socket that refuses it. A name that is
    // there already is looked at only then. The binding name is only ever used under the
    // folder's lock.
    const std::string bindingName = ".b";
    int fd = -1;
    // The node's plain name is tried first, then one that carries this process's id, for when
    // another door has the first. In this loop continue moves to the next name and break gives up.
    for (bool beside : {false, true}) {
        const std::string name = WatchSocketName(summary.node, beside ? getpid() : 0);
        const std::string path = PathOf(name);
        // Both names must fit an address: watchers connect to the node's.
        sockaddr_un address{};
        // One address is filled three times, and the order matters: the last call leaves the
        // binding name in it, which is what BoundAndListening binds.
        if (!FillAddress(folder_ + "/" + name, &address) || !FillAddress(path, &address) ||
            !FillAddress(PathOf(bindingName), &address))
            break;
        if (fd < 0) fd = BoundAndListening(address, bindingName);
        if (fd < 0) break;
        // A hard link fails when the name exists, where a rename would silently replace another
        // door's live socket.
        bool named = linkat(folderFd_, bindingName.c_str(), folderFd_, name.c_str(), 0) == 0;
        if (!named && errno != EEXIST) break;
        if (!named) {
            SocketState state = Probe(folderFd_, name, path);
            if (state == SocketState::kLive || state == SocketState::kOther) continue;
            if (state == SocketState::kStale && unlinkat(folderFd_, name.c_str(), 0) != 0) continue;
            // Reached when the old name was stale and is now removed, or had vanished before the
            // probe. Either way the name should be free for a second link.
            named = linkat(folderFd_, bindingName.c_str(), folderFd_, name.c_str(), 0) == 0;
            if (!named && errno == EEXIST) continue;  // a name that appeared meanwhile
            if (!named) break;
        }
        // The socket lives on under its new name, and the binding name is free for the next door
        // that takes the lock.
        unlinkat(folderFd_, bindingName.c_str(), 0);
        struct stat st {};
        if (fstatat(folderFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            unlinkat(folderFd_, name.c_str(), 0);
            break;
        }
        listenFd_ = fd;
        // Ownership has passed to listenFd_, so the cleanup after the loop must not close it.
        fd = -1;
        // The folder's own path is kept, because a path through /proc/self means something only
        // inside this process.
        path_ = folder_ + "/" + name;
        inode_ = st.st_ino;
        break;
    }
    // Still set only when no name could be given, so the socket and its binding name go before the
    // lock is released.
    if (fd >= 0) {
        unlinkat(folderFd_, bindingName.c_str(), 0);
        close(fd);
    }
    flock(folderFd_, LOCK_UN);
    return listenFd_ >= 0;
}

// Fills the poll set and notes which slot and serial each entry stands for. Serve reads the
// results by the same positions, so it belongs after this call with the same array. The arrays
// have kMaxWatchers + 1 places: eight watchers and the listener.
int WatchService::Descriptors(pollfd* fds, int room) {
    polledCount_ = 0;
    if (listenFd_ < 0) return 0;
    // While the listener rests it is left out of the poll, and new connections wait in its
    // backlog.
    if (room > 0 && Now() >= listenPausedUntil_) {
        fds[polledCount_] = {listenFd_, POLLIN, 0};
        polled_[polledCount_] = -1;
        polledSerials_[polledCount_++] = 0;
    }
    for (int i = 0; i < kMaxWatchers && polledCount_ < room; ++i) {
        Watcher& w = watchers_[i];
        if (w.state == State::kFree) continue;
        short events = POLLIN;
        // Asked for only while something is owed. An idle socket is nearly always writable and
        // would end every sleep at once.
        if (w.behind || w.holderOwed || w.shellEndOwed) events |= POLLOUT;
        fds[polledCount_] = {w.fd, events, 0};
        polled_[polledCount_] = i;
        polledSerials_[polledCount_++] = w.serial;
    }
    return polledCount_;
}

void WatchService::Serve(const pollfd* fds, int count) {
    for (int i = 0; i < count && i < polledCount_; ++i) {
        short events = fds[i].revents;
        if (events == 0) continue;
        if (polled_[i] < 0) {
            AcceptAll();
            continue;
        }
        Watcher& w = watchers_[polled_[i]];
        // The slot may have been dropped since Descriptors, and even given to a new connection by
        // AcceptAll earlier in this loop. The serial keeps the old connection's events from
        // reaching the new one.
        if (w.state == State::kFree || w.serial != polledSerials_[i]) continue;
        // Reading comes before the hangup checks, so messages sent just before the watcher left
        // are still handled.
        if (events & POLLIN) ReadFrom(w);
        if (w.state == State::kFree) continue;
        if (events & (POLLERR | POLLNVAL)) {
            Drop(w);
            continue;
        }
        // A hangup with data still readable is not acted on here; the connection is dropped once
        // reading reports the end or a hangup comes alone.
        if (events & POLLHUP && !(events & POLLIN)) {
            Drop(w);
            continue;
        }
        if (events & POLLOUT) {
            FlushOwed(w);
            if (w.state == State::kWatching && w.behind) SendScreen(w);
        }
    }
}

void WatchService::AcceptAll() {
    for (int n = 0; n < kAcceptsPerServe; ++n) {
        int fd = Restarting(
            [&] { return accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); });
        if (fd < 0) {
            // Out of descriptors, say: the waiting connection would wake every sleep.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                listenPausedUntil_ = Now() + kListenRestNanos;
            return;
        }
        // The kernel supplies these credentials, so the peer cannot choose them in a message.
        ucred peer{};
        socklen_t length = sizeof peer;
        bool allowed = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                       (peer.uid == geteuid() || peer.uid == 0);
        if (!allowed) {
            watch::Writer refusal(message_);
            refusal.Byte(watch::kRefused).Text("only the door's own user or root may watch it");
            watch::Send(fd, refusal.Data(), refusal.Size());
            close(fd);
            continue;
        }
        Watcher* slot = nullptr;
        Watcher* quietest = nullptr;
        for (int i = 0; i < kMaxWatchers && slot == nullptr; ++i) {
            Watcher& w = watchers_[i];
            if (w.state == State::kFree) slot = &w;
            // Only connections that never attached can be evicted, and the longest silent goes
            // first. With pending ones aged 400, 1500 and 3000 ms, the 3000 ms one goes and the
            // 400 ms one does not qualify.
            if (w.state == State::kPending && Now() - w.since >= kPendingPatienceNanos &&
                (quietest == nullptr || w.since < quietest->since)) {
                quietest = &w;
            }
        }
        if (slot == nullptr && quietest != nullptr) {
            Drop(*quietest);
            slot = quietest;
        }
        if (slot == nullptr) {
            watch::Writer refusal(message_);
            refusal.Byte(watch::kRefused).Text("too many watchers on this node");
            watch::Send(fd, refusal.Data(), refusal.Size());
            close(fd);
            continue;
        }
        slot->Reset();
        slot->serial = ++serials_;
        slot->state = State::kPending;
        slot->fd = fd;
        slot->since = Now();
    }
}

void WatchService::ReadFrom(Watcher& w) {
    uint8_t buffer[watch::kMaxMessage];
    for (int n = 0; n < kMessagesPerServe && w.state != State::kFree; ++n) {
        int fd = -1;
        // A descriptor passed along with the message arrives in fd, and Handle takes it over. A
        // result of 0 ends the reading but keeps the watcher; a negative one drops it.
        ssize_t size = watch::Receive(w.fd, buffer, sizeof buffer, &fd);
        if (size == 0) return;
        if (size < 0) {
            Drop(w);
            return;
        }
        Handle(w, buffer, static_cast<size_t>(size), fd);
    }
}

// Owns fd from here on: each path stores it in the watcher or closes it. ReadFrom passes at least
// one byte, so the kind can be read without a check.
void WatchService::Handle(Watcher& w, const uint8_t* message, size_t size, int fd) {
    uint8_t kind = message[0];
    // A new connection may only query or attach. A query is answered and the connection ended, so
    // it never takes part in the keys.
    if (w.state == State::kPending) {
        if (kind == watch::kQuery) {
            if (fd >= 0) close(fd);
            AnswerQuery(w);
            Drop(w);
        } else if (kind == watch::kAttach) {
            Attach(w, message, size, fd);
        } else {
            if (fd >= 0) close(fd);
            Drop(w);
        }
        return;
    }
    switch (kind) {
        case watch::kKey:
            if (w.keys && size == 3) {
                uint8_t ascii = message[1];
                uint8_t scan = message[2];
                // One-based, because ShellConsole refuses source 0 as no watcher. A key from
                // watchers_[2] carries 3, and ShellConsole(3) finds watchers_[2] again.
                auto slot = static_cast<uint8_t>(&w - watchers_.get() + 1);
                KeyboardPushFrom(ascii, scan, slot);
            }
            break;
        case watch::kShellTerminal:
            if (fd >= 0 && isatty(fd)) {
                if (w.shellTerminal >= 0) close(w.shellTerminal);
                w.shellTerminal = fd;
                // Marks the descriptor as kept, so the close at the end passes it by.
                fd = -1;
            }
            break;
        case watch::kRepaint:
            w.shadowValid = false;
            SendScreen(w);
            break;
        case watch::kDetach: Drop(w); break;
        default: break;
    }
    if (fd >= 0) close(fd);
}

void WatchService::Attach(Watcher& w, const uint8_t* message, size_t size, int fd) {
    watch::Reader in(message + 1, size - 1);
    uint8_t version = 0;
    std::string description;
    if (!in.Byte(&version) || version != watch::kVersion || !in.Text(&description)) {
        if (fd >= 0) close(fd);
        watch::Writer refusal(message_);
        refusal.Byte(watch::kRefused).Text("this doorwatch does not match the door's version");
        watch::Send(w.fd, refusal.Data(), refusal.Size());
        Drop(w);
        return;
    }
    w.description = watch::CleanDescription(description);
    // An empty holder text in the messages stands for nobody having the keys, so a watcher must
    // have some description.
    if (w.description.empty()) w.description = "a sysop";
    if (fd >= 0 && isatty(fd)) {
        w.shellTerminal = fd;
    } else if (fd >= 0) {
        close(fd);
    }
    w.state = State::kWatching;
    // This watcher is already kWatching but its keys flag is still false, so Holder cannot find it
    // here. It gets the keys only if nobody else has them.
    w.keys = Holder() == nullptr;

    SessionSummary summary;
    if (SessionSummaryReader reader = AnnouncedSession()) reader(&summary);
    // Asked again after the keys were decided, so a watcher that just got them is named as the
    // holder in its own welcome.
    Watcher* holder = Holder();
    watch::Writer welcome(message_);
    welcome.Byte(watch::kWelcome)
        .Byte(watch::kVersion)
        .Number(summary.node)
        .Byte(w.keys ? watch::kKeys : watch::kWatching)
        .Text(holder != nullptr ? holder->description : "");
    if (watch::Send(w.fd, welcome.Data(), welcome.Size()) < 0) {
        Drop(w);
        return;
    }
    w.shadowValid = false;
    SendScreen(w);
}

void WatchService::AnswerQuery(Watcher& w) {
    SessionSummary summary;
    if (SessionSummaryReader reader = AnnouncedSession()) reader(&summary);
    int32_t now = 0;
    if (clock_ != nullptr) {
        DosTime t = clock_->TimeOfDay();
        // Seconds since midnight, the unit MinutesBetween expects: 10:02:05 is 36125.
        now = t.hour * 3600 + t.minute * 60 + t.second;
    }
    Watcher* holder = Holder();
    watch::Writer answer(message_);
    answer.Byte(watch::kSummary)
        .Byte(watch::kVersion)
        .Number(summary.node)
        .Number(MinutesBetween(summary.startSeconds, now))
        .Text(summary.userName.Str())
        .Text(summary.doorTitle.Str())
        .Text(holder != nullptr ? holder->description : "");
    watch::Send(w.fd, answer.Data(), answer.Size());
}

// Sends the rows that differ from the watcher's shadow, and the cursor. Nothing goes out when
// neither changed, or while a shell has the watcher's terminal.
void WatchService::SendScreen(Watcher& w) {
    const uint8_t* video = VideoMemory(DisplaySegment());
    if (video == nullptr || w.state != State::kWatching || w.inShell) return;
    int row = ConsoleAbsoluteCursorRow();
    int column = ConsoleAbsoluteCursorColumn();
    bool shown = (ConsoleCursorShape() & kCursorHidden) == 0 && row >= 1 && row <= kScreenRows &&
                 column >= 1 && column <= kScreenColumns;
    uint32_t mask = 0;
    for (int r = 0; r < kScreenRows; ++r) {
        const size_t at = static_cast<size_t>(r) * watch::kRowBytes;
        if (!w.shadowValid || std::memcmp(w.shadow + at, video + at, watch::kRowBytes) != 0) {
            // Bit r stands for row r. Rows 0 and 9 changed give 0x201, sent low byte first as 01
            // 02 00 00, followed by those two rows in ascending order.
            mask |= 1U << r;
        }
    }
    bool cursorMoved = row != w.cursorRow || column != w.cursorColumn || shown != w.cursorShown;
    if (mask == 0 && !cursorMoved && w.shadowValid) return;

    watch::Writer out(message_);
    out.Byte(watch::kScreen)
        .Byte(w.shadowValid ? 0 : 1)
        .Byte(static_cast<uint8_t>(row))
        .Byte(static_cast<uint8_t>(column))
        .Byte(shown ? 1 : 0);
    for (int shift = 0; shift < 32; shift += 8) out.Byte(static_cast<uint8_t>(mask >> shift));
    for (int r = 0; r < kScreenRows; ++r) {
        if (mask & (1U << r))
            out.Bytes(video + static_cast<size_t>(r) * watch::kRowBytes, watch::kRowBytes);
    }
    int sent = watch::Send(w.fd, out.Data(), out.Size());
    if (sent < 0) {
        Drop(w);
        return;
    }
    if (sent == 0) {
        // What it has now is unknown: the whole screen, once it reads again.
        w.behind = true;
        w.shadowValid = false;
        return;
    }
    // The shadow follows only after the whole message was taken. Rows outside the mask already
    // match, so they need no copy.
    for (int r = 0; r < kScreenRows; ++r) {
        const size_t at = static_cast<size_t>(r) * watch::kRowBytes;
        if (mask & (1U << r)) std::memcpy(w.shadow + at, video + at, watch::kRowBytes);
    }
    w.behind = false;
    w.shadowValid = true;
    w.cursorRow = row;
    w.cursorColumn = column;
    w.cursorShown = shown;
}

// Sets owed when the socket is full and clears it when the message went out. The flag lies inside
// the watcher, so it is left alone after a drop, when the slot has been reset.
bool WatchService::SendOrOwe(Watcher& w, const watch::Writer& message, bool* owed) {
    int sent = watch::Send(w.fd, message.Data(), message.Size());
    if (sent < 0) {
        Drop(w);
        return false;
    }
    *owed = sent == 0;
    return sent > 0;
}

void WatchService::FlushOwed(Watcher& w) {
    if (w.state == State::kWatching && w.holderOwed) TellHolder(w);
    // The state is checked again because telling about the holder may have dropped this watcher.
    if (w.state == State::kWatching && w.shellEndOwed) {
        watch::Writer end(message_);
        end.Byte(watch::kShellEnd);
        SendOrOwe(w, end, &w.shellEndOwed);
    }
}

void WatchService::TellHolder(Watcher& w) {
    Watcher* holder = Holder();
    watch::Writer news(message_);
    news.Byte(watch::kHolder)
        .Byte(w.keys ? watch::kKeys : watch::kWatching)
        .Text(holder != nullptr ? holder->description : "");
    SendOrOwe(w, news, &w.holderOwed);
}

// At most one watcher has the keys: Attach grants them only when there is no holder, and
// HandKeysOn runs only after the holder's slot was reset.
WatchService::Watcher* WatchService::Holder() {
    for (int i = 0; i < kMaxWatchers; ++i) {
        if (watchers_[i].state == State::kWatching && watchers_[i].keys) return &watchers_[i];
    }
    return nullptr;
}

// The keys go to the watcher who has waited longest; everyone hears who has them.
void WatchService::HandKeysOn() {
    Watcher* next = nullptr;
    for (int i = 0; i < kMaxWatchers; ++i) {
        Watcher& w = watchers_[i];
        if (w.state == State::kWatching && (next == nullptr || w.since < next->since)) next = &w;
    }
    if (next == nullptr) return;
    // Set before anyone is told, so every message names the new holder.
    next->keys = true;
    for (int i = 0; i < kMaxWatchers; ++i) {
        // If the new holder cannot be reached, TellHolder drops it, which runs this method again
        // for the next in line. This loop then goes on with whoever holds the keys by that time.
        // The nesting ends because each round frees a slot.
        if (watchers_[i].state == State::kWatching) TellHolder(watchers_[i]);
    }
}

void WatchService::Drop(Watcher& w) {
    if (w.state == State::kFree) return;
    // Read before Reset clears it. The slot must be free before the keys are passed on, or the
    // leaving watcher, often the oldest, could be chosen again.
    bool hadKeys = w.state == State::kWatching && w.keys;
    if (w.fd >= 0) close(w.fd);
    if (w.shellTerminal >= 0) close(w.shellTerminal);
    w.Reset();
    if (hadKeys) HandKeysOn();
}

// Also the place where the socket first comes into being, so nobody can attach before the first
// Refresh after the session is announced. Owed news goes ahead of the screen.
void WatchService::Refresh() {
    if (closed_) return;
    if (listenFd_ < 0 && !TryListen()) return;
    for (int i = 0; i < kMaxWatchers; ++i) {
        Watcher& w = watchers_[i];
        if (w.state != State::kWatching) continue;
        FlushOwed(w);
        if (w.state == State::kWatching) SendScreen(w);
    }
}

void WatchService::Bell() {
    for (int i = 0; i < kMaxWatchers; ++i) {
        Watcher& w = watchers_[i];
        if (w.state != State::kWatching || w.inShell) continue;
        uint8_t bell = watch::kBell;
        // A bell that finds the socket full is lost and not owed, as it would mean nothing later.
        if (watch::Send(w.fd, &bell, 1) < 0) Drop(w);
    }
}

Display* WatchService::ShellConsole(uint8_t keySource, int* terminal) {
    if (keySource == 0 || keySource > kMaxWatchers) return nullptr;
    Watcher& w = watchers_[keySource - 1];
    // The keys may have moved on since the key was typed, so the right to a shell is checked now.
    // The service keeps ownership of the terminal and closes it in EndShell or when the watcher
    // goes.
    if (w.state != State::kWatching || !w.keys || w.shellTerminal < 0) return nullptr;
    *terminal = w.shellTerminal;
    return &shells_[keySource - 1];
}

void WatchService::BeginShell(int slot) {
    Watcher& w = watchers_[slot];
    if (w.state != State::kWatching) return;
    // Must come before inShell is set, since SendScreen skips a watcher in a shell.
    SendScreen(w);  // the last screen, with the line that says how to come back
    w.inShell = true;
    uint8_t start = watch::kShellStart;
    if (watch::Send(w.fd, &start, 1) < 0) Drop(w);
}

void WatchService::EndShell(int slot) {
    Watcher& w = watchers_[slot];
    if (w.state != State::kWatching) return;
    // The shell had the terminal; closing ours lets the watcher see that it has ended.
    if (w.shellTerminal >= 0) close(w.shellTerminal);
    // A terminal serves one shell: until the watcher passes another, ShellConsole returns nullptr
    // for it.
    w.shellTerminal = -1;
    w.inShell = false;
    // The shell has written over the terminal, so the next Refresh sends the whole screen.
    w.shadowValid = false;
    watch::Writer end(message_);
    end.Byte(watch::kShellEnd);
    SendOrOwe(w, end, &w.shellEndOwed);
}

void WatchService::Close() {
    if (closed_) return;
    // Set first, so a later Refresh neither draws nor opens a new socket.
    closed_ = true;
    for (int i = 0; i < kMaxWatchers; ++i) {
        Watcher& w = watchers_[i];
        if (w.state == State::kFree) continue;
        if (w.state == State::kWatching) {
            SendScreen(w);
            uint8_t ended = watch::kEnded;
            watch::Send(w.fd, &ended, 1);
        }
        // Closed here and not through Drop, which would hand the keys on to watchers that are
        // about to go too. If SendScreen already dropped this one, both descriptors are -1 and
        // nothing is closed twice.
        if (w.fd >= 0) close(w.fd);
        if (w.shellTerminal >= 0) close(w.shellTerminal);
        w.Reset();
    }
    if (listenFd_ < 0) return;
    close(listenFd_);
    listenFd_ = -1;
    // Only our own socket goes: another door may have put its own there since.
    bool locked = flock(folderFd_, LOCK_EX | LOCK_NB) == 0;
    // The part of path_ after its last slash is the socket's name, which is then looked up through
    // the folder's descriptor.
    const std::string name = path_.substr(path_.rfind('/') + 1);
    struct stat st {};
    if (fstatat(folderFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == inode_ &&
        S_ISSOCK(st.st_mode)) {
        unlinkat(folderFd_, name.c_str(), 0);
    }
    if (locked) flock(folderFd_, LOCK_UN);
}

}  // namespace pc::host
