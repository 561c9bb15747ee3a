// The real beckon in a remote session for fault tests: the caller at the far end of a
// socketpair (every DOORLIB_COMn=fd:3, so whichever port the drop file names), the
// sysop's screen a rendered pseudo-terminal. The
// door's folder is a copy of an examples/ set-up.
//
//   FaultDoor door(FaultDoor::Options{});
//   ASSERT_TRUE(door.WaitForCaller("< ENTER >")) << door.Describe();
//   door.HangUp();
//   ASSERT_TRUE(door.WaitForEnd()) << door.Describe();
//   EXPECT_TRUE(door.EndedCleanly(0));
//
// Every wait reads the sysop's terminal and (unless told not to) the caller's socket,
// watches the door's exit, and ends at its time-out; nothing sleeps a fixed time.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/Clock.h"
#include "tests/support/EndToEnd.h"

namespace faults {

constexpr int kWaitMs = 10000;  // generous for a loaded CI machine; waits end early

// The colour reset the exit handler sends the caller last.
constexpr std::string_view kColourReset = "\x1B[0;37;40m";

// Keys as the sysop's terminal sends them.
constexpr std::string_view kF9 = "\x1B[20~";
constexpr std::string_view kF10 = "\x1B[21~";
constexpr std::string_view kAltD =
    "\x1B"
    "d";

using testsupport::NowMs;

class FaultDoor {
  public:
    struct Options {
        std::string example = "gap";  // the folder of examples/ copied for the door
        bool callerHasAnsi = true;    // DOOR.SYS line 20 (gap only)
        std::string comspec;          // the shell for ALT+D; empty: COMSPEC unset
        std::vector<std::string> args{"BECKON.CFG"};
        std::map<std::string, std::string> files;  // written over the copy before the start
        // Runs on the door's folder just before the start.
        std::function<void(const testsupport::TempDir&)> beforeStart;
        // A program the door runs under (e.g. faketime and its arguments), or none.
        std::vector<std::string> wrapper;
        // Small socket buffers, so that a caller who stops reading holds the door's
        // output back within a few bytes.
        bool smallBuffers = false;
        // Variables set on top of the usual ones (DOORLIB_CONSOLE=none, say).
        std::map<std::string, std::string> env;
        // The door's standard error instead of the sysop's terminal, or -1.
        int stderrFd = -1;
    };

    explicit FaultDoor(const Options& options);
    ~FaultDoor();
    FaultDoor(const FaultDoor&) = delete;
    FaultDoor& operator=(const FaultDoor&) = delete;

    testsupport::TempDir& Dir() { return dir_; }
    testsupport::TerminalProgram& Sysop() { return *sysop_; }
    testsupport::ChildProcess& Process() { return sysop_->Process(); }

    // Whether waits read what the door sends the caller (off: the caller stops reading).
    void SetCallerReading(bool reading) { reading_ = reading; }
    // Whether waits read the sysop's terminal (off: the terminal stops reading).
    void SetSysopReading(bool reading) { sysopReading_ = reading; }
    // Everything the caller received so far, and whether the door let the line go.
    const std::string& Received() const { return received_; }
    bool CallerSawEnd() const { return callerEnd_; }
    // The caller's side of the socket, for writes of the test's own.
    int CallerFd() const { return caller_; }

    // The caller types: writes all bytes, reading meanwhile so neither side stalls.
    bool CallerSends(std::string_view bytes, int timeoutMs = kWaitMs);
    // The caller hangs up: the door reads end of line, while what it still sends reaches
    // the test, so its exit handler's last bytes and its close can be seen.
    void HangUp();

    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs);
    bool WaitForSysopText(std::string_view utf8, int timeoutMs = kWaitMs);
    bool WaitForCaller(std::string_view bytes, int timeoutMs = kWaitMs);
    // Waits for the door's exit and then for the caller to see the line close.
    bool WaitForEnd(int timeoutMs = kWaitMs);

    // Exit code, the exit handler's reset as the caller's last bytes and only once there,
    // the line closed, and the sysop's terminal in its mode from the start. When the door
    // may have been writing in grey at the end (a reset of its own just before the exit
    // handler's), pass once = false: then the reset only has to come last.
    ::testing::AssertionResult EndedCleanly(int exitCode, bool once = true);
    // The exit code, the line closed and the terminal mode, for ends where the caller
    // could not take the last bytes.
    ::testing::AssertionResult EndedWithLineAndTerminalBack(int exitCode);

    // The screen, the caller's last bytes and the process state, for failure messages.
    std::string Describe() const;

  private:
    void Pump(int timeoutMs);
    void ReadCaller();

    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::TerminalProgram> sysop_;
    int caller_ = -1;
    bool reading_ = true;
    bool sysopReading_ = true;
    bool callerEnd_ = false;
    std::string received_;
};

// Copies a folder of examples/ into dir.
void CopyExample(const std::string& name, const testsupport::TempDir& dir);

}  // namespace faults
