// The process around the door on the host: its arguments and environment, the command
// interpreter run on the sysop's terminal (never on a caller's line), and the way out,
// which always gives the terminal back.
#pragma once

#include <string>
#include <vector>

#include "platform/Backends.h"

namespace pc::host {

class EventLoop;
class ScreenNcurses;
class HeadlessDisplay;
class WatchService;

class HostProcess : public Process {
  public:
    // The shell's wait is one in loop, so it serves the caller's lines meanwhile.
    HostProcess(int argc, char** argv, EventLoop& loop);

    // The sysop's screen (nullptr when headless, where no shell runs) or the headless copy.
    void SetScreen(ScreenNcurses* screen) { screen_ = screen; }
    void SetHeadless(HeadlessDisplay* headless) { headless_ = headless; }
    // The watchers, whose ALT+D runs the shell on their own terminal; told when the door ends.
    void SetWatchers(WatchService* watchers) { watchers_ = watchers; }

    std::vector<std::string> Arguments() override { return arguments_; }
    bool GetEnv(const char* name, std::string* value) override;
    // Runs program on the sysop's terminal with the command line's words as arguments
    // and waits for it: on the watcher's terminal when the key that asked for it was typed
    // there. DOS error 2 when it cannot run, or when there is no such terminal.
    int Exec(const Text& program, const Text& commandLine) override;
    // Lets the lines drain, leaves the last screen on the terminal with the cursor below
    // it and the terminal's mode as it was, and ends the process.
    [[noreturn]] void Terminate(int exitCode) override;
    // Tells the session log (HostLog.h).
    void NoteEnding(Ending ending, const std::string& messageLine) override;
    void LogLine(const std::string& line) override;

  private:
    int RunOnConsole(const std::string& path, const std::vector<std::string>& words, int terminal,
                     bool controlling, Display* console);

    std::vector<std::string> arguments_;
    EventLoop& loop_;
    ScreenNcurses* screen_ = nullptr;
    HeadlessDisplay* headless_ = nullptr;
    WatchService* watchers_ = nullptr;
};

}  // namespace pc::host
