// The real beckon started where it cannot have everything it wants: in the background of
// its terminal, on a terminal that cannot place its cursor, short of descriptors or of
// address space. Each start either runs or ends at once with a message that says why,
// through the exit path, and never leaves a terminal raw or a door stopped.
#include <elf.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "tests/e2e/FaultDoor.h"

namespace {

using faults::FaultDoor;
using faults::kWaitMs;

// The number after `label` on the sysop's screen, or -1.
long NumberAfter(const testsupport::VirtualTerminal& screen, const std::string& label) {
    std::string text = screen.Text();
    size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

// Started with & from a shell with job control: the terminal's foreground is the shell's,
// so the door leaves that terminal alone (no screen, its mode untouched) and is not
// stopped by it; the caller is served, and a signal still ends the door.
TEST(StartConditions, DoorInTheBackgroundOfItsTerminalLeavesItAloneAndIsNotStopped) {
    for (bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "ended by SIGTERM" : "ended by the caller's key");
        FaultDoor::Options options;
        options.wrapper = {"/bin/sh", "-c",
                           "set -m; \"$0\" \"$@\" & echo \"door pid $!\"; wait $!; "
                           "echo \"door exit $?\""};
        FaultDoor door(options);
        ASSERT_TRUE(door.WaitForCaller("< ENTER >")) << door.Describe();
        EXPECT_TRUE(door.WaitForSysopText("in the background of its terminal")) << door.Describe();
        if (bySignal) {
            long pid = NumberAfter(door.Sysop().Screen(), "door pid ");
            ASSERT_GT(pid, 0) << door.Describe();
            ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGTERM), 0);
        } else {
            ASSERT_TRUE(door.CallerSends("\r"));
        }
        ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
        EXPECT_TRUE(door.Sysop().Screen().Contains("door exit 0")) << door.Describe();
        EXPECT_TRUE(door.EndedWithLineAndTerminalBack(0));
        EXPECT_TRUE(door.Received().ends_with(faults::kColourReset)) << door.Describe();
        // Nothing drawn: the console copy is plain text.
        EXPECT_EQ(door.Sysop().Terminal().Output().find('\x1B'), std::string::npos)
            << door.Describe();
    }
}

// A terminal type that cannot place the cursor (dumb) gets no screen drawn on it: the
// door says so and runs headless; what the terminal gets is plain lines.
TEST(StartConditions, TerminalThatCannotPlaceTheCursorGetsAWarningAndNoScreen) {
    FaultDoor::Options options;
    options.env["TERM"] = "dumb";
    FaultDoor door(options);
    ASSERT_TRUE(door.WaitForCaller("< ENTER >")) << door.Describe();
    EXPECT_TRUE(door.WaitForSysopText("terminal type 'dumb' cannot place the cursor"))
        << door.Describe();
    EXPECT_TRUE(door.WaitForSysopText("running without a sysop screen")) << door.Describe();
    ASSERT_TRUE(door.CallerSends("\r"));
    ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
    EXPECT_TRUE(door.EndedWithLineAndTerminalBack(0));
    EXPECT_EQ(door.Sysop().Terminal().Output().find('\x1B'), std::string::npos) << door.Describe();
}

// The address space a program's loadable segments take (0 when it cannot be read).
uint64_t LoadableBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return 0;
    uint64_t total = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
        if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) return 0;
        if (segment.p_type == PT_LOAD) total += segment.p_memsz;
    }
    return total;
}
// What exec needs beside the segments: the stack with the arguments and environment.
constexpr uint64_t kExecStackBytes = 256 * 1024;

// What a start short of something shows: the outcome of one run under a limit.
struct LimitedStart {
    bool servedTheCaller = false;
    std::string describe;
    std::string logged;  // the session log's file
};

// Starts the door under `ulimit` (the shell's option and value) and either serves the
// caller (who then presses ENTER) or sees the door end on its own.
LimitedStart StartUnder(const std::string& option, long value) {
    FaultDoor::Options options;
    options.wrapper = {"/bin/sh", "-c",
                       "ulimit " + option + " " + std::to_string(value) + " && exec \"$0\" \"$@\""};
    testsupport::TempDir logs;
    options.env["DOORLIB_LOG"] = logs.File("session.log");
    FaultDoor door(options);
    LimitedStart run;
    door.WaitFor([&] {
        return door.Process().Ended() || door.Received().find("< ENTER >") != std::string::npos;
    });
    run.servedTheCaller = !door.Process().Ended();
    if (run.servedTheCaller) door.CallerSends("\r");
    door.WaitForEnd();
    run.describe = door.Describe();
    struct stat st {};
    if (stat(logs.File("session.log").c_str(), &st) == 0) run.logged = logs.Read("session.log");
    ::testing::AssertionResult back = door.EndedWithLineAndTerminalBack(door.Process().ExitCode());
    if (!back) run.describe += "\nnot given back: " + std::string(back.message());
    return run;
}

// Too few descriptors for the door: it says so in those words, whatever the number, also
// in the session log, and never reports a missing file or an unknown terminal for it.
TEST(StartConditions, TooFewDescriptorsAreNamedAsSuch) {
    int served = 0;
    for (long limit = 6; limit <= 48; ++limit) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        LimitedStart run = StartUnder("-n", limit);
        EXPECT_EQ(run.describe.find("not given back"), std::string::npos) << run.describe;
        if (run.servedTheCaller) {
            EXPECT_NE(run.describe.find("door: exit 0"), std::string::npos) << run.describe;
            ++served;
            continue;
        }
        EXPECT_NE(run.describe.find("too many open files"), std::string::npos) << run.describe;
        EXPECT_NE(run.describe.find("door: exit 4"), std::string::npos) << run.describe;
        EXPECT_NE(run.logged.find(": halt: too many open files"), std::string::npos) << run.logged;
        for (const char* misleading : {"Unable to open file", "unknown terminal type",
                                       "not a known terminal type", "no memory", "watch folder"}) {
            EXPECT_EQ(run.describe.find(misleading), std::string::npos) << run.describe;
        }
    }
    EXPECT_GT(served, 0) << "not even the largest limit was enough";
}

// An address space too small for the door: every run either serves the caller or ends with
// the message, through the door's way out (terminal and line given back), exit code 8,
// and never an abort of an exception nobody caught. The sanitizers' run-time needs more
// address space than any of these limits, so a sanitized build cannot run them.
TEST(StartConditions, TooLittleMemoryIsNamedAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than these limits";
#endif
    int served = 0, ended = 0;
    for (long limitKb = 2048; limitKb <= 40960; limitKb += 1024) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limitKb));
        LimitedStart run = StartUnder("-v", limitKb);
        // Below some size not even the dynamic loader gets the libraries in; a door with
        // everything linked in is not even mapped by the kernel, which kills it at exec.
        if (run.describe.find("door: exit 127") != std::string::npos &&
            run.describe.find("error while loading shared libraries") != std::string::npos) {
            continue;
        }
        if (static_cast<uint64_t>(limitKb) * 1024 < LoadableBytes(BECKON_BIN) + kExecStackBytes &&
            run.describe.find("door: signal 11") != std::string::npos) {
            continue;
        }
        EXPECT_EQ(run.describe.find("not given back"), std::string::npos) << run.describe;
        EXPECT_EQ(run.describe.find("terminate called"), std::string::npos) << run.describe;
        // Served, the door may still run short on its way out: the same message then.
        if (run.servedTheCaller && run.describe.find("door: exit 0") != std::string::npos) {
            ++served;
            continue;
        }
        ++ended;
        EXPECT_NE(run.describe.find("out of memory"), std::string::npos) << run.describe;
        EXPECT_NE(run.describe.find("door: exit 8"), std::string::npos) << run.describe;
    }
    EXPECT_GT(served, 0) << "not even the largest limit was enough";
    EXPECT_GT(ended, 0) << "no limit was too small: the test shows nothing";
}

}  // namespace
