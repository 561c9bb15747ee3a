// The door writes no file: after every way it can end, each file of the node (drop
// files, USERS, SFNODE.DAT, the configuration) has the same bytes and modification time,
// no file has come or gone, and none was even opened for writing (file watchers and
// audit rules count that as a write).
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/FastClock.h"
#include "tests/e2e/FaultDoor.h"

namespace {

using faults::FaultDoor;
using faults::kWaitMs;

struct FileState {
    std::string bytes;
    int64_t mtimeNanos = 0;
    bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> Snapshot(const testsupport::TempDir& dir) {
    std::map<std::string, FileState> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
        std::string name = std::filesystem::relative(e.path(), dir.Path()).string();
        struct stat st {};
        if (lstat(e.path().c_str(), &st) != 0) continue;
        FileState f;
        f.mtimeNanos = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (S_ISREG(st.st_mode)) f.bytes = dir.Read(name);
        files[name] = f;
    }
    return files;
}

// Watches the folder for anything but reading, from before the door starts.
class WriteWatch {
  public:
    void Start(const std::string& folder) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(fd_, 0);
        ASSERT_GE(inotify_add_watch(fd_, folder.c_str(), kWrites), 0);
    }
    ~WriteWatch() {
        if (fd_ >= 0) close(fd_);
    }
    // "NAME opened for writing" and the like, one per event seen so far.
    std::string Seen() {
        std::string seen;
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(at);
                std::string name = e->len > 0 ? e->name : ".";
                if (e->mask & IN_CLOSE_WRITE) seen += name + " opened for writing; ";
                if (e->mask & ~IN_CLOSE_WRITE) seen += name + " changed; ";
                at += sizeof(inotify_event) + e->len;
            }
        }
        return seen;
    }

  private:
    static constexpr uint32_t kWrites = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                        IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    int fd_ = -1;
};

enum class Way { kKey, kF9, kHangUp, kSighup, kSigterm, kSigint, kInactivity };

const char* WayName(Way w) {
    switch (w) {
        case Way::kKey: return "key";
        case Way::kF9: return "F9";
        case Way::kHangUp: return "hang-up";
        case Way::kSighup: return "SIGHUP";
        case Way::kSigterm: return "SIGTERM";
        case Way::kSigint: return "SIGINT";
        case Way::kInactivity: return "inactivity";
    }
    return "?";
}

// Runs one door of the example to the box and ends it the given way; the folder's files
// before the start and after the end.
void EndAndCompare(const std::string& example, Way way) {
    SCOPED_TRACE(example + ", " + WayName(way));
    bool local = example == "local";
    FaultDoor::Options options;
    options.example = example;
    if (local) options.args = {"BECKON.CFG", "/L"};
    // Three idle minutes pass in a few seconds on a clock sixty times fast.
    if (way == Way::kInactivity) e2e::AddFastClock(options.env);
    std::map<std::string, FileState> before;
    WriteWatch watch;
    options.beforeStart = [&](const testsupport::TempDir& dir) {
        before = Snapshot(dir);
        watch.Start(dir.Path());
    };
    FaultDoor door(options);

    if (local) {
        ASSERT_TRUE(door.WaitForSysopText("Please enter your name")) << door.Describe();
        door.Sysop().Send("Sysop Joe\r");
    } else {
        ASSERT_TRUE(door.WaitForCaller("< ENTER >")) << door.Describe();
    }
    ASSERT_TRUE(door.WaitForSysopText("< ENTER >")) << door.Describe();

    switch (way) {
        case Way::kKey:
            if (local) {
                door.Sysop().Send("\r");
            } else {
                ASSERT_TRUE(door.CallerSends("\r"));
            }
            break;
        case Way::kF9: door.Sysop().Send(faults::kF9); break;
        case Way::kHangUp: door.HangUp(); break;
        case Way::kSighup: door.Process().Signal(SIGHUP); break;
        case Way::kSigterm: door.Process().Signal(SIGTERM); break;
        case Way::kSigint: door.Process().Signal(SIGINT); break;
        case Way::kInactivity: break;
    }
    ASSERT_TRUE(door.WaitForEnd(way == Way::kInactivity ? 60000 : kWaitMs)) << door.Describe();
    EXPECT_TRUE(door.EndedWithLineAndTerminalBack(0));
    if (way == Way::kInactivity) {
        EXPECT_TRUE(door.Sysop().Screen().Contains("Keyboard input time has expired!"))
            << door.Describe();
    }

    std::map<std::string, FileState> after = Snapshot(door.Dir());
    ASSERT_FALSE(before.empty());
    for (const auto& [name, state] : before) {
        auto found = after.find(name);
        ASSERT_NE(found, after.end()) << name << " is gone";
        EXPECT_EQ(found->second.bytes, state.bytes) << name << " changed";
        EXPECT_EQ(found->second.mtimeNanos, state.mtimeNanos) << name << " was written";
    }
    for (const auto& [name, state] : after) {
        EXPECT_TRUE(before.count(name)) << name << " was created";
    }
    EXPECT_EQ(watch.Seen(), "");
}

TEST(NoWrites, NoFileChangesHoweverTheDoorEnds) {
    const std::vector<std::string> examples = {"gap", "pcb",    "sf",   "rbbs",
                                               "wc",  "tribbs", "wwiv", "local"};
    for (const std::string& example : examples) {
        for (Way way :
             {Way::kKey, Way::kF9, Way::kHangUp, Way::kSighup, Way::kSigterm, Way::kSigint}) {
            if (example == "local" && way == Way::kHangUp) continue;  // no line to hang up
            EndAndCompare(example, way);
        }
    }
    // The idle limit on one node: it writes nothing the other ends do not.
    EndAndCompare("gap", Way::kInactivity);
}

}  // namespace
