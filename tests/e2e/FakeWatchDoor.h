// A socket in a watch folder with no door behind it: an intruder's, a third user's, or a
// door that asks doorwatch for more than it should. It binds as the test (root can put it
// in any folder), then listens as the user it is told, so the process at its end runs as
// that user; and it tells the test everything that reaches it.
//
//   FakeWatchDoor fake({.path = folder + "/node4.sock", .listenAs = *other});
//   ASSERT_TRUE(fake.Ready(kTimeoutMs));
//   ... run doorwatch ...
//   EXPECT_EQ(fake.Count("connected"), 0) << fake.Events();
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "tests/support/OtherUser.h"

namespace e2e {

class FakeWatchDoor {
  public:
    struct Options {
        std::string path;                                // its socket
        std::optional<testsupport::LocalUser> listenAs;  // the user it runs as, once bound
        bool listen = true;   // false: bound and left, as the socket of a door that was killed
        bool speaks = false;  // answers a list's query and an attach as a door does
        int node = 4;
        std::string caller = "FAKE CALLER";  // the caller its list line names
    };
    explicit FakeWatchDoor(Options options);
    ~FakeWatchDoor();  // ends it; its socket stays (the test's folder goes with it)
    FakeWatchDoor(const FakeWatchDoor&) = delete;
    FakeWatchDoor& operator=(const FakeWatchDoor&) = delete;

    // Bound (and listening) as told, within the time-out.
    bool Ready(int timeoutMs);
    // Everything that reached it so far, a line each (read without waiting):
    //   connected        a connection
    //   message K        a message of kind K (its first byte)
    //   terminal         a descriptor came with it (the fake keeps it open)
    //   key A S          a key message, its ASCII and scan code in decimal
    const std::string& Events();
    int Count(const std::string& line);
    // Readable when an event comes.
    int EventFd() const { return events_; }

    // Asks every attached watcher for terminals as a door may: hangs up each one it
    // holds, says again and again that a shell starts and ends, says it starts once more,
    // then shows mark on its screen's first row.
    void AskForTerminals(const std::string& mark);

  private:
    pid_t pid_ = -1;
    int events_ = -1;
    int commands_ = -1;
    std::string log_;
};

}  // namespace e2e
