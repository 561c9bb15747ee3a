// The syslog writer on a datagram socket of the test's own in place of /dev/log: the form
// journald and rsyslog read, and never a wait, whatever the socket does.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/host/log/SyslogSocket.h"
#include "tests/support/Clock.h"
#include "tests/support/TempDir.h"

namespace {

using pc::host::SyslogDatagram;
using pc::host::SyslogSocket;

// A syslog daemon's socket: bound at path, read only when the test reads it.
class FakeSyslog {
  public:
    explicit FakeSyslog(const std::string& path) : path_(path) { Bind(); }
    ~FakeSyslog() {
        if (fd_ >= 0) close(fd_);
        unlink(path_.c_str());
    }
    void Bind() {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << strerror(errno);
    }
    // The daemon restarts: its socket is made anew at the same path.
    void Restart() {
        close(fd_);
        unlink(path_.c_str());
        Bind();
    }
    // The next datagram, or "" when none comes within timeoutMs.
    std::string Next(int timeoutMs = 2000) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return "";
        char b[4096];
        ssize_t n = recv(fd_, b, sizeof b, 0);
        return n > 0 ? std::string(b, static_cast<size_t>(n)) : "";
    }

  private:
    std::string path_;
    int fd_ = -1;
};

std::tm At(int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 127;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(SyslogSocket, TheDatagramIsWhatSyslogSendsLocally) {
    EXPECT_EQ(SyslogDatagram(LOG_USER | LOG_INFO, At(1, 5, 9, 4, 3), "beckon", 4711,
                             "node 3: start: \"Robin Hill\" on stdio"),
              "<14>Jan  5 09:04:03 beckon[4711]: node 3: start: \"Robin Hill\" on stdio");
    EXPECT_EQ(SyslogDatagram(LOG_LOCAL7 | LOG_ERR, At(12, 31, 23, 59, 59), "beckon", 1, "x"),
              "<187>Dec 31 23:59:59 beckon[1]: x");
    // Cut to 2048 bytes, never inside a character.
    std::string squares;
    for (int i = 0; i < 1000; ++i) squares += "\u25A0";
    std::string d = SyslogDatagram(LOG_USER | LOG_ERR, At(1, 5, 9, 4, 3), "beckon", 4711, squares);
    EXPECT_LE(d.size(), 2048u);
    EXPECT_GT(d.size(), 2040u);
    size_t head = std::string("<11>Jan  5 09:04:03 beckon[4711]: ").size();
    EXPECT_EQ((d.size() - head) % 3, 0u) << "a character was cut";
}

TEST(SyslogSocket, SendsToTheSocketAndFindsItAgainAfterARestart) {
    testsupport::TempDir dir;
    FakeSyslog daemon(dir.File("log"));
    SyslogSocket out(dir.File("log"));
    ASSERT_TRUE(out.Send(LOG_USER | LOG_INFO, "beckon", "first"));
    std::string got = daemon.Next();
    std::string pid = std::to_string(getpid());
    EXPECT_EQ(got.substr(0, 4), "<14>");
    EXPECT_TRUE(got.ends_with(" beckon[" + pid + "]: first")) << got;
    daemon.Restart();
    EXPECT_TRUE(out.Send(LOG_USER | LOG_INFO, "beckon", "second"));
    EXPECT_TRUE(daemon.Next().ends_with("]: second"));
}

// No syslog at all (a container without one), or one that stopped reading (a stalled
// journald, its queue full): the lines are lost at once, and the writer goes on when it
// can.
TEST(SyslogSocket, NeverWaitsForASyslogThatIsGoneOrFull) {
    testsupport::TempDir dir;
    SyslogSocket nowhere(dir.File("none"));
    EXPECT_FALSE(nowhere.Send(LOG_USER | LOG_INFO, "beckon", "lost"));

    FakeSyslog daemon(dir.File("log"));
    SyslogSocket out(dir.File("log"));
    const std::string line(200, 'x');
    int64_t start = testsupport::NowMs();
    int sent = 0, refused = 0;
    for (int i = 0; i < 5000; ++i)
        (out.Send(LOG_USER | LOG_INFO, "beckon", line) ? sent : refused)++;
    int64_t took = testsupport::NowMs() - start;
    EXPECT_GT(sent, 0);
    EXPECT_GT(refused, 0) << "the queue never filled";
    EXPECT_LT(took, 2000) << "5000 lines took " << took << " ms";
    // Read one: room for the next.
    EXPECT_FALSE(daemon.Next().empty());
    EXPECT_TRUE(out.Send(LOG_USER | LOG_INFO, "beckon", "again"));
}

}  // namespace
