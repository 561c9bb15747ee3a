// Doors built on the installed kit: the kit staged into a folder, the guide's C++ and C doors
// and each door of examples/doors/ built out of tree against it (with CMake, and the C++ door
// with pkg-config too), then each run as a BBS starts a door: forkpty, DOOR32.SYS of comm
// type 0 on standard I/O.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/BbsCaller.h"
#include "tests/e2e/SessionLogFile.h"
#include "tests/support/EndToEnd.h"

namespace {

using e2e::BbsCaller;
using e2e::SessionLogFile;
using testsupport::ChildOptions;
using testsupport::ChildProcess;
using testsupport::TempDir;

constexpr int kWaitMs = 10000;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

// The guide's one fenced block of a language.
std::string GuideBlock(const std::string& language) {
    const std::string guide = ReadFile(std::string(SOURCE_DIR) + "/docs/WRITING-DOORS.md");
    const std::string open = "```" + language + "\n";
    size_t start = guide.find(open);
    if (start == std::string::npos) return "";
    start += open.size();
    size_t end = guide.find("```", start);
    EXPECT_EQ(guide.find(open, end), std::string::npos) << "one " << language << " block";
    return guide.substr(start, end - start);
}

// The staged kit and the doors built on it, once for every case here.
class KitDoors : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        work = std::make_unique<TempDir>();
        log = work->File("build.log");
        stage = work->File("stage");
        const std::string prefix = stage + KIT_PREFIX;
        built = Run("DESTDIR=" + Quoted(stage) + " cmake --install " + Quoted(BINARY_DIR) +
                    " --component kit");
        work->Write("hello/hello.cpp", GuideBlock("cpp"));
        work->Write("hello/hello.c", GuideBlock("c"));
        work->Write("hello/CMakeLists.txt", GuideBlock("cmake"));
        const std::string examples = std::string(SOURCE_DIR) + "/examples/doors";
        struct Project {
            std::string source, build, options;
        } projects[] = {
            {work->File("hello"), "hello-cpp", ""},
            {work->File("hello"), "hello-c", "-DHELLO_SOURCE=hello.c"},
            {examples + "/oneliners", "oneliners", ""},
            {examples + "/bulletins", "bulletins", ""},
        };
        // Configured one after the other, built all at once.
        std::string builds;
        for (const Project& p : projects) {
            const std::string dir = work->File("build/" + p.build);
            built = built && Run("cmake -S " + Quoted(p.source) + " -B " + Quoted(dir) +
                                 " -DCMAKE_PREFIX_PATH=" + Quoted(prefix) +
                                 " -DCMAKE_C_COMPILER=" KIT_C_COMPILER
                                 " -DCMAKE_CXX_COMPILER=" KIT_CXX_COMPILER
                                 " '-DCMAKE_EXE_LINKER_FLAGS=" KIT_LINK_FLAGS "' " +
                                 p.options);
            builds += "cmake --build " + Quoted(dir) + " >>" + Quoted(log) + " 2>&1 & ";
        }
        const std::string pkgConfig = "PKG_CONFIG_SYSROOT_DIR=" + Quoted(stage) +
                                      " PKG_CONFIG_PATH=" + Quoted(prefix + KIT_PC_DIR) +
                                      " PKG_CONFIG_LIBDIR=/nonexistent pkg-config";
        builds += KIT_CXX_COMPILER " -std=c++17 " KIT_LINK_FLAGS " " +
                  Quoted(work->File("hello/hello.cpp")) + " -o " +
                  Quoted(work->File("build/hello-pc")) + " $(" + pkgConfig +
                  " --cflags --libs doorlib) >>" + Quoted(log) + " 2>&1 & ";
        built = built && Run("{ " + builds + "wait; }");
    }
    static void TearDownTestSuite() { work.reset(); }

    void SetUp() override {
        ASSERT_TRUE(built) << ReadFile(log);
        for (const char* door : {"hello-cpp/hello", "hello-c/hello", "hello-pc",
                                 "oneliners/oneliners", "bulletins/bulletins"}) {
            ASSERT_EQ(access(Door(door).c_str(), X_OK), 0) << door << "\n" << ReadFile(log);
        }
    }

    static bool Run(const std::string& command) {
        int status = std::system((command + " >>" + Quoted(log) + " 2>&1").c_str());
        return status == 0;
    }

    static std::string Door(const std::string& name) { return work->File("build/" + name); }

    static std::unique_ptr<TempDir> work;
    static std::string log, stage;
    static bool built;
};

std::unique_ptr<TempDir> KitDoors::work;
std::string KitDoors::log, KitDoors::stage;
bool KitDoors::built = false;

// A DOOR32.SYS of comm type 0 with LF line ends, as a Linux BBS writes it under forkpty.
std::string Door32Sys(int node) {
    return "0\n-1\n38400\nNight Owl BBS 1.0\n41\nRobin Hill\nNightingale\n30\n57\n1\n" +
           std::to_string(node) + "\n";
}

// A node's folder: the door's configuration (type from the drop file's name) and the drop
// file, with the door's own files beside them.
struct Node {
    TempDir dir;
    explicit Node(int node = 3) {
        dir.Write("DOOR.CFG", "\r\n.\r\n\r\n\r\n0\r\n");
        dir.Write("node/DOOR32.SYS", Door32Sys(node));
    }
    void Copy(const std::string& from, const std::string& name) const {
        dir.Write(name, ReadFile(from + "/" + name));
    }
};

// A door started by the BBS on a pseudo-terminal it holds, its session log in the folder.
struct Started {
    BbsCaller caller{BbsCaller::Kind::kPty};
    SessionLogFile sessions;
    std::unique_ptr<ChildProcess> door;

    Started(const std::string& program, const std::string& ident, const Node& node,
            const std::string& drop = "node/DOOR32.SYS", const std::string& logName = "session.log")
        : sessions(node.dir, logName, ident) {
        ChildOptions o;
        o.program = program;
        o.args = {"DOOR.CFG", "-D", node.dir.File(drop)};
        o.cwd = node.dir.Path();
        o.env["TERM"] = "pc3";
        o.env["DOORLIB_LOG"] = sessions.Path();
        o.env["DOORLIB_WATCH_DIR"] = "none";
        o.unset = {"DOORLIB_CONSOLE", "DOORLIB_COM1",           "DOORLIB_COM2",
                   "DOORLIB_COM3",    "DOORLIB_COM4",           "DOORLIB_CONSOLE_TERM",
                   "DOORLIB_DRIVE_C", "DOORLIB_CALLER_CHARSET", "COMSPEC"};
        caller.HandTo(o, 0, -1);
        door = std::make_unique<ChildProcess>(o);
        caller.DoorStarted();
    }
    bool WaitFor(const std::string& text) {
        return caller.WaitForText(text, kWaitMs, door->ExitFd());
    }
    std::string Screen() { return caller.Screen().Text() + "\n" + door->Describe(); }
    // Waits for the door's end; its exit as "exit 0".
    std::string Ended() {
        caller.WaitForExit(kWaitMs, door->ExitFd());
        if (!door->WaitForExit(kWaitMs)) door->Kill();
        return door->Describe();
    }
};

// Each door greets, waits for ENTER and ends with exit 0; a caller who hangs up ends it
// too, and the session log names the door and how the session ended.
TEST_F(KitDoors, EachDoorAnswersEnterAndAHangUpEndsIt) {
    const struct {
        const char* door;
        const char* ident;  // its name in the log
        const char* prompt;
    } doors[] = {
        {"hello-cpp/hello", "hello", "Press ENTER to go back to the BBS."},
        {"hello-c/hello", "hello", "Press ENTER to go back to the BBS."},
        {"hello-pc", "hello", "Press ENTER to go back to the BBS."},
        {"oneliners/oneliners", "oneliners", "[ENTER] back to the BBS:"},
        {"bulletins/bulletins", "bulletins", "[ENTER] back to the BBS:"},
    };
    const std::string bulletins = std::string(SOURCE_DIR) + "/examples/doors/bulletins";
    for (const auto& d : doors) {
        for (bool hangUp : {false, true}) {
            SCOPED_TRACE(std::string(d.door) + (hangUp ? ", hang-up" : ", ENTER"));
            Node node;
            for (const char* file : {"BULLETIN.ANS", "BULLETIN.ASC"}) node.Copy(bulletins, file);
            Started s(Door(d.door), d.ident, node);
            ASSERT_TRUE(s.WaitFor(d.prompt)) << s.Screen();
            // The C++ run-time is linked in: a door maps no more than beckon at its start
            // (a sanitizer's run-time maps the shared one for itself).
            const std::string maps = ReadFile("/proc/" + std::to_string(s.door->Pid()) + "/maps");
            EXPECT_NE(maps.find("libc.so"), std::string::npos) << maps;
            if (!KIT_SANITIZED) {
                EXPECT_EQ(maps.find("libstdc++"), std::string::npos) << maps;
            }
            if (std::string(d.ident) == "hello") {
                EXPECT_TRUE(s.caller.Screen().Contains("Hello, Robin!")) << s.Screen();
                EXPECT_TRUE(s.caller.Screen().Contains("You have 57 minutes left.")) << s.Screen();
            }
            if (hangUp) {
                s.caller.HangUp();
            } else {
                s.caller.Send("\r");
            }
            EXPECT_EQ(s.Ended(), "exit 0");
            std::vector<std::string> logged = s.sessions.Messages();
            ASSERT_EQ(logged.size(), 2u) << s.sessions.Text();
            const std::string who = "\"Robin Hill\" on stdio in \"" + std::string(d.ident) + "\"";
            EXPECT_EQ(logged[0], "node 3: start: " + who);
            EXPECT_EQ(logged[1].rfind("node 3: end: " + who + " after 0 minutes: ", 0), 0u)
                << logged[1];
            if (!hangUp) {
                EXPECT_TRUE(logged[1].ends_with(": key")) << logged[1];
            }
        }
    }
}

// The bulletin reader: the list in ANSI, a bulletin without what follows its end-of-file
// mark, and a long one a screenful at a time behind the pause prompt.
TEST_F(KitDoors, TheBulletinReaderShowsFilesWithAPausePrompt) {
    const std::string bulletins = std::string(SOURCE_DIR) + "/examples/doors/bulletins";
    Node node;
    for (const char* file :
         {"BULLETIN.ANS", "BULLETIN.ASC", "BULLET1.ANS", "BULLET1.ASC", "BULLET2.ASC"}) {
        node.Copy(bulletins, file);
    }
    Started s(Door("bulletins/bulletins"), "bulletins", node);
    ASSERT_TRUE(s.WaitFor("back to the BBS:")) << s.Screen();
    EXPECT_TRUE(s.caller.Screen().Contains("House rules")) << s.Screen();
    EXPECT_TRUE(s.caller.Received().find("\x1B[") != std::string::npos) << "the ANSI list";

    s.caller.Send("1");
    ASSERT_TRUE(s.WaitFor("The sysop has the last word.")) << s.Screen();
    ASSERT_TRUE(s.WaitFor("Press ENTER for the list.")) << s.Screen();
    EXPECT_EQ(s.caller.Received().find("SAUCE"), std::string::npos);

    s.caller.Send("\r");
    ASSERT_TRUE(s.WaitFor("back to the BBS:")) << s.Screen();
    s.caller.Send("2");
    ASSERT_TRUE(s.WaitFor("-- More --")) << s.Screen();
    EXPECT_FALSE(s.caller.Screen().Contains("End of the list.")) << s.Screen();
    s.caller.Send("\r");
    ASSERT_TRUE(s.WaitFor("End of the list.")) << s.Screen();
    ASSERT_TRUE(s.WaitFor("Press ENTER for the list.")) << s.Screen();
    s.caller.Send("\r");
    ASSERT_TRUE(s.WaitFor("back to the BBS:")) << s.Screen();
    s.caller.Send("3");  // none
    ASSERT_TRUE(s.WaitFor("There is no bulletin 3.")) << s.Screen();
    s.caller.Send("\r");
    ASSERT_TRUE(s.WaitFor("back to the BBS:")) << s.Screen();
    s.caller.Send("q");
    EXPECT_EQ(s.Ended(), "exit 0");
}

// Two nodes add a line to the one wall at the same moment, while the test holds the wall's
// lock: neither writes until it is let go, then both lines are there with the old ones.
TEST_F(KitDoors, TheOneLinerWallKeepsEveryLineWhenTwoNodesAddAtOnce) {
    Node first(1);
    const std::string wall = first.dir.File("ONELINER.TXT");
    first.dir.Write("ONELINER.TXT", "Sam: an old line\r\n");
    // The second node runs in the same folder, as a BBS starts a door on every node.
    first.dir.Write("node2/DOOR32.SYS", Door32Sys(2));
    int lock = open((wall + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_len = 1;
    ASSERT_EQ(fcntl(lock, F_OFD_SETLK, &region), 0);

    Started a(Door("oneliners/oneliners"), "oneliners", first, "node/DOOR32.SYS", "first.log");
    Started b(Door("oneliners/oneliners"), "oneliners", first, "node2/DOOR32.SYS", "second.log");
    for (Started* s : {&a, &b}) {
        ASSERT_TRUE(s->WaitFor("Sam: an old line")) << s->Screen();
        ASSERT_TRUE(s->WaitFor("[ENTER] back to the BBS:")) << s->Screen();
        s->caller.Send("a");
        ASSERT_TRUE(s->WaitFor("Your line:")) << s->Screen();
    }
    a.caller.Send("hello from the first node\r");
    b.caller.Send("hello from the second node\r");
    ASSERT_TRUE(a.WaitFor("hello from the first node")) << a.Screen();
    ASSERT_TRUE(b.WaitFor("hello from the second node")) << b.Screen();
    EXPECT_EQ(ReadFile(wall), "Sam: an old line\r\n") << "written under another's lock";

    region.l_type = F_UNLCK;
    ASSERT_EQ(fcntl(lock, F_OFD_SETLK, &region), 0);
    close(lock);
    // Each door shows the wall again after its own update.
    ASSERT_TRUE(a.WaitFor("Nightingale: hello from the first node")) << a.Screen();
    ASSERT_TRUE(b.WaitFor("Nightingale: hello from the second node")) << b.Screen();
    const std::string lines = ReadFile(wall);
    EXPECT_TRUE(lines.starts_with("Sam: an old line\r\n")) << lines;
    EXPECT_NE(lines.find("Nightingale: hello from the first node\r\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Nightingale: hello from the second node\r\n"), std::string::npos)
        << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;
    EXPECT_FALSE(std::filesystem::exists(wall + ".new"));
    for (Started* s : {&a, &b}) {
        s->caller.Send("\r");
        EXPECT_EQ(s->Ended(), "exit 0");
    }
    for (auto [s, node] : {std::pair{&a, 1}, std::pair{&b, 2}}) {
        std::vector<std::string> logged = s->sessions.Messages();
        ASSERT_EQ(logged.size(), 3u) << s->sessions.Text();
        EXPECT_EQ(logged[1], "node " + std::to_string(node) + ": added a line to the wall");
    }
}

}  // namespace
