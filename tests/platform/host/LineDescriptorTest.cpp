// Inherited descriptors that cannot be a caller's line: each is refused when its port is
// opened, with a reason the sysop can act on, before the door reads or writes a byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

#include "LineTestHelpers.h"
#include "platform/host/Host.h"

namespace {

using namespace linetest;

struct Case {
    const char* what;
    // Makes the descriptors in the child and gives the setting that names them.
    std::function<std::string()> setting;
    std::string reason;
};

int PipeEnd(int end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    return fds[end];
}

// Both ends of a new pipe, as "R,W".
std::string BothEnds() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "pipe failed";
    return std::to_string(fds[0]) + "," + std::to_string(fds[1]);
}

std::string TempPath(const char* name) {
    return "/tmp/beckon-line-" + std::to_string(getpid()) + "-" + name;
}

TEST(InheritedDescriptor, WhatIsNoCallersLineIsRefusedWhenThePortOpens) {
    const Case cases[] = {
        {"the read end of a pipe alone", [] { return "fd:" + std::to_string(PipeEnd(0)); },
         "a pipe carries one way only; give both as fd:IN,OUT"},
        {"the write end of a pipe alone", [] { return "fd:" + std::to_string(PipeEnd(1)); },
         "a pipe carries one way only; give both as fd:IN,OUT"},
        {"a named FIFO",
         [] {
             std::string path = TempPath("fifo");
             mkfifo(path.c_str(), 0600);
             int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
             unlink(path.c_str());
             return "fd:" + std::to_string(fd);
         },
         "a pipe carries one way only; give both as fd:IN,OUT"},
        {"a plain file",
         [] {
             std::string path = TempPath("file");
             int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             unlink(path.c_str());
             return "fd:" + std::to_string(fd);
         },
         "not a socket or terminal"},
        {"a device that is no terminal",
         [] { return "fd:" + std::to_string(open("/dev/null", O_RDWR | O_CLOEXEC)); },
         "not a socket or terminal"},
        {"a pair whose input is a write end",
         [] { return "fd:" + std::to_string(PipeEnd(1)) + "," + std::to_string(PipeEnd(1)); },
         "input descriptor N: not open for reading"},
        {"a pair whose output is a read end",
         [] { return "fd:" + std::to_string(PipeEnd(0)) + "," + std::to_string(PipeEnd(0)); },
         "output descriptor N: not open for writing"},
        {"a pair of the two ends of one pipe", [] { return "fd:" + BothEnds(); },
         "input and output are one pipe, which would read back what the door writes"},
        {"a pair with a descriptor not passed",
         [] { return "fd:" + std::to_string(PipeEnd(0)) + ",999"; },
         "output descriptor N: Bad file descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = RunOnHost([&] {
            std::string setting = c.setting();
            sim::Report("setting", setting);
            std::string error;
            pc::Line* line = pc::host::CreateLine(setting, &error);
            ASSERT_NE(line, nullptr) << error;
            pc::AttachLine(0, line);
            ComOpen(1);
            ADD_FAILURE() << "ComOpen returned";
        });
        EXPECT_TRUE(r.halted);
        EXPECT_EQ(r.exitCode, 0);
        // The descriptor numbers of the child are in its setting.
        std::string reason = c.reason;
        size_t n = reason.find(" N:");
        if (n != std::string::npos) {
            const std::string s = r.Value("setting");
            std::string number = reason.rfind("input", 0) == 0 ? s.substr(3, s.find(',') - 3)
                                                               : s.substr(s.find(',') + 1);
            reason.replace(n + 1, 1, number);
        }
        EXPECT_EQ(r.console, "\a\a\xFE ERROR: Unable to open COM1 line '" + r.Value("setting") +
                                 "': " + reason + "\r\n");
    }
}

}  // namespace
