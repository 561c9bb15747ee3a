// The door's watch socket: sysop consoles in other processes (doorwatch) that show the
// door's whole local screen and type its local keys. Served on the door's own thread
// where it already waits (a WaitSource of its event loop, in the idle sleep) and drawn
// where the door's screen is drawn (Refresh), so a door nobody watches does nothing more
// than keep one listening descriptor in its sleep.
//
// Only the door's own user and root get in (SO_PEERCRED; the folder is 0700 besides).
// One watcher at a time has the keys, the first to come; the others watch, are told who
// has them, and the oldest gets them when the holder leaves. Nothing is ever waited for:
// a watcher that cannot take a screen now misses it and gets the whole screen once it
// reads again.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Backends.h"
#include "platform/TextScreen.h"
#include "platform/host/clock/WaitSource.h"
#include "platform/host/watch/WatchProtocol.h"

namespace pc::host {

class WatchService : public WaitSource {
  public:
    static constexpr int kMaxWatchers = 8;

    // folderFd: a prepared watch folder (PrepareWatchFolder), which the service keeps
    // and closes; folder its path; folderSeen its fstat, when known. The socket is made
    // once the library announces its session (the node is known only then), at the first
    // Refresh after that.
    WatchService(int folderFd, std::string folder, Clock* clock,
                 const struct stat* folderSeen = nullptr);
    ~WatchService() override;
    WatchService(const WatchService&) = delete;
    WatchService& operator=(const WatchService&) = delete;

    int Descriptors(pollfd* fds, int room) override;
    void Serve(const pollfd* fds, int count) override;

    // Sends each watcher what changed on the screen since its last screen.
    void Refresh();
    void Bell();
    // The door ends: every watcher is told, and the socket is removed.
    void Close();

    // For ALT+D typed on a watcher (the key's source): the terminal its shell runs on
    // and the console to suspend around it; nullptr when that watcher has none.
    Display* ShellConsole(uint8_t keySource, int* terminal);

    // The socket's path once it listens ("" before, or when it could not be made).
    const std::string& SocketPath() const { return path_; }

  private:
    struct Watcher;
    class Shell;
    enum class State : uint8_t { kFree, kPending, kWatching };

    bool TryListen();
    // A socket bound under bindingName in the folder, mode 0600, listening; -1 if not.
    int BoundAndListening(const sockaddr_un& address, const std::string& bindingName);
    void AcceptAll();
    void ReadFrom(Watcher& w);
    void Handle(Watcher& w, const uint8_t* message, size_t size, int fd);
    void Attach(Watcher& w, const uint8_t* message, size_t size, int fd);
    void AnswerQuery(Watcher& w);
    void SendScreen(Watcher& w);
    bool SendOrOwe(Watcher& w, const watch::Writer& message, bool* owed);
    void FlushOwed(Watcher& w);
    void Drop(Watcher& w);
    void HandKeysOn();
    void TellHolder(Watcher& w);
    Watcher* Holder();
    void BeginShell(int slot);
    void EndShell(int slot);
    uint64_t Now() const;
    std::string PathOf(const std::string& name);
    // The folder as /proc/self/fd/N, once that is seen to reach it ("" when it does not).
    std::string throughDescriptor_;
    bool throughDescriptorChecked_ = false;
    std::optional<struct stat> folderSeen_;

    int folderFd_;
    std::string folder_;
    Clock* clock_;
    std::string path_;
    ino_t inode_ = 0;
    int listenFd_ = -1;
    int listenAttempts_ = 0;
    uint64_t listenPausedUntil_ = 0;
    bool closed_ = false;
    std::unique_ptr<Watcher[]> watchers_;
    std::unique_ptr<Shell[]> shells_;
    int polled_[kMaxWatchers + 1] = {};  // the slot of each descriptor handed out, -1 listen
    uint32_t polledSerials_[kMaxWatchers + 1] = {};
    int polledCount_ = 0;
    uint32_t serials_ = 0;
    uint8_t message_[watch::kMaxMessage] = {};
};

}  // namespace pc::host
