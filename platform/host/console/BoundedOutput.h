// An output that never holds the door for long: the sysop's terminal and standard error.
// A terminal that stops reading (a stalled ssh session, output stopped by Ctrl-S) or a log
// pipe nobody reads would otherwise keep the door in a write, deaf to its caller and to
// signals. What the output does not take within its time limit is dropped, and while it
// stays full nothing waits for it at all.
//
// The descriptor may be shared with other programs (the BBS's log, the shell's terminal),
// so its own flags are left alone: writes go through a non-blocking way of our own (a
// second open of the same pipe or terminal, a socket's per-call flag), or wait for room
// and then write a little at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace pc::host {

class BoundedOutput {
  public:
    // fd stays the caller's; -1 gives an output that drops everything.
    BoundedOutput(int fd, int limitMs);
    ~BoundedOutput();
    BoundedOutput(const BoundedOutput&) = delete;
    BoundedOutput& operator=(const BoundedOutput&) = delete;

    // Writes the bytes, or what the output takes within the limit (nothing while it has
    // stayed full since an earlier write ran out of time); true when all went out. A
    // termination signal cuts the wait short.
    bool Write(std::string_view bytes);
    // An earlier write ran out of time and the output has not taken bytes since.
    bool Stalled() const;
    // The output would take a byte now.
    bool TakesOutputNow() const;

  private:
    enum class Way : uint8_t { kNowhere, kPlain, kNonBlocking, kSocket, kWaitThenWrite };

    size_t WriteSome(const char* data, size_t length);

    mutable std::mutex mutex_;
    int fd_;            // the descriptor written
    int ownFd_ = -1;    // our own non-blocking open of it, when fd_ is that
    size_t chunk_ = 0;  // kWaitThenWrite: the most a write after room was seen may be
    Way way_ = Way::kNowhere;
    int limitMs_;
    bool stalled_ = false;
};

// The door's standard error, for warnings and the headless console copy.
BoundedOutput& StandardError();

}  // namespace pc::host
