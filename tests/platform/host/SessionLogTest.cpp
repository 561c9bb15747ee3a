// The session log's targets: a file that nodes share, with each line whole; a file that
// cannot be had or written, which gives way to syslog (a socket of the test's own); none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/log/SessionLog.h"
#include "tests/support/TempDir.h"

namespace {

using pc::host::LogSetting;
using pc::host::SessionLog;
using Severity = SessionLog::Severity;

LogSetting FileSetting(const std::string& path) {
    LogSetting s;
    s.kind = LogSetting::Kind::kFile;
    s.path = path;
    return s;
}

// What syslog got: the messages after "IDENT[PID]: ", in order.
class FakeSyslog {
  public:
    explicit FakeSyslog(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~FakeSyslog() { close(fd_); }
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return out;
            char b[4096];
            ssize_t n = recv(fd_, b, sizeof b, 0);
            if (n <= 0) return out;
            std::string d(b, static_cast<size_t>(n));
            size_t at = d.find("]: ");
            out.push_back(at == std::string::npos ? d : d.substr(at + 3));
        }
    }

  private:
    int fd_ = -1;
};

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(SessionLog, AFileLineCarriesTimeProgramPidAndNode) {
    testsupport::TempDir dir;
    mode_t before = umask(022);
    {
        SessionLog log(FileSetting(dir.File("beckon.log")), "beckon", nullptr,
                       dir.File("no-syslog"));
        EXPECT_EQ(log.Target(), "the file " + dir.File("beckon.log"));
        log.Write(Severity::kError, "\u25A0 ERROR: Unable to open file 'X.CFG'!");
        log.SetNode(3);
        log.Write(Severity::kInfo, "start: \"Robin Hill\" on stdio\r\nforged line");
    }
    umask(before);
    std::vector<std::string> lines = LinesOf(dir.Read("beckon.log"));
    ASSERT_EQ(lines.size(), 2u);
    const std::string head = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d beckon\[)" +
                             std::to_string(getpid()) + R"(\]: )";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(head + "\u25A0 ERROR: .*'X.CFG'!")))
        << lines[0];
    // A line end in the text ends the line: nothing can forge a line of its own.
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex(head + "node 3: start: \"Robin Hill\" on stdio")))
        << lines[1];
    struct stat st {};
    ASSERT_EQ(stat(dir.File("beckon.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Nodes share one file: two processes writing at once leave every line whole.
TEST(SessionLog, NodesSharingAFileInterleaveWholeLines) {
    testsupport::TempDir dir;
    constexpr int kLines = 400;
    pid_t children[2];
    for (int node = 0; node < 2; ++node) {
        children[node] = fork();
        ASSERT_GE(children[node], 0);
        if (children[node] == 0) {
            SessionLog log(FileSetting(dir.File("shared.log")), "beckon", nullptr, "/nonexistent");
            log.SetNode(node + 1);
            std::string text(300, node == 0 ? 'a' : 'b');
            for (int i = 0; i < kLines; ++i) log.Write(Severity::kInfo, text);
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> lines = LinesOf(dir.Read("shared.log"));
    EXPECT_EQ(lines.size(), 2u * kLines);
    const std::regex whole(R"(.* beckon\[\d+\]: node (1: a{300}|2: b{300}))");
    for (const std::string& line : lines) {
        if (!std::regex_match(line, whole)) {
            ADD_FAILURE() << "a broken line: " << line;
            break;
        }
    }
}

// A file that cannot be the log gives way to syslog, whose first line says why; the
// sysop's copy gets the same words.
TEST(SessionLog, AFileThatCannotBeHadGivesWayToSyslog) {
    testsupport::TempDir dir;
    dir.Write("real.log", "");
    ASSERT_EQ(symlink(dir.File("real.log").c_str(), dir.File("link.log").c_str()), 0);
    ASSERT_EQ(mkdir(dir.File("folder.log").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo.log").c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {dir.File("link.log"), "a symbolic link, not followed"},
        {dir.File("folder.log"), "Is a directory"},
        {dir.File("fifo.log"), "No such device or address"},  // no reader: never waits for one
        {dir.File("missing/x.log"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FakeSyslog syslog(dir.File("dev-log"));
        std::string fallback;
        {
            SessionLog log(FileSetting(c.path), "beckon", &fallback, dir.File("dev-log"));
            EXPECT_EQ(log.Target(), "syslog");
            log.Write(Severity::kInfo, "end before the session: halt");
        }
        const std::string why = "log file " + c.path + ": " + c.why + "; the log goes to syslog";
        EXPECT_EQ(fallback, why);
        EXPECT_EQ(syslog.Messages(),
                  (std::vector<std::string>{why, "end before the session: halt"}));
        unlink(dir.File("dev-log").c_str());
    }
    EXPECT_EQ(dir.Read("real.log"), "") << "the link's target is left alone";
}

// A disk that fills in the middle of a run (here a file-size limit): the rest goes to
// syslog, with a line that says why.
TEST(SessionLog, AFileThatStopsTakingLinesGivesWayToSyslog) {
    testsupport::TempDir dir;
    FakeSyslog syslog(dir.File("dev-log"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        SessionLog log(FileSetting(dir.File("small.log")), "beckon", nullptr, dir.File("dev-log"));
        log.SetNode(2);
        for (int i = 0; i < 4; ++i) log.Write(Severity::kInfo, "line " + std::to_string(i));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::vector<std::string> file = LinesOf(dir.Read("small.log"));
    std::vector<std::string> logged = syslog.Messages();
    ASSERT_FALSE(file.empty());
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[0], "node 2: log file " + dir.File("small.log") +
                             ": File too large; the log goes to syslog");
    // Every line reached one or the other in order, whole in syslog from the one the disk
    // cut on (of which the file may keep a part).
    for (size_t i = 1; i < logged.size(); ++i) {
        EXPECT_EQ(logged[i], "node 2: line " + std::to_string(4 - logged.size() + i));
    }
    EXPECT_GE(file.size() + logged.size() - 1, 4u);
}

TEST(SessionLog, NoneWritesNothing) {
    testsupport::TempDir dir;
    FakeSyslog syslog(dir.File("dev-log"));
    LogSetting none;
    none.kind = LogSetting::Kind::kNone;
    SessionLog log(none, "beckon", nullptr, dir.File("dev-log"));
    log.Write(Severity::kError, "anything");
    EXPECT_EQ(log.Target(), "nowhere");
    EXPECT_TRUE(syslog.Messages().empty());
}

}  // namespace
