// Real terminal programs (telnet, picocom) for end-to-end tests, each in a window of a
// detached tmux server on a socket of its own in a temporary folder; the server, the
// programs in its windows and the folder go with the object.
//
//   std::string missing = MissingPrograms({{"tmux", "tmux"}, {"telnet", "telnet"}});
//   ASSERT_EQ(missing, "");
//   Tmux tmux;
//   ASSERT_TRUE(tmux.Start("caller", "telnet 127.0.0.1 2323"));
//   ASSERT_TRUE(tmux.WaitForText("caller", "< ENTER >", 10000)) << tmux.Capture("caller");
//   tmux.SendKeys("caller", {"Enter"});
//
// A window keeps its pane after its program ends, so the last screen can still be read
// and PaneDead tells the end. Waits poll the pane until a deadline.
#pragma once

#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace testsupport {

// The full path of a program on PATH, or "".
std::string FindProgram(const std::string& name);

// "" when every program is on PATH, otherwise a message naming the missing ones with
// their Debian packages. Pairs are {program, package}.
std::string MissingPrograms(std::initializer_list<std::pair<std::string, std::string>> programs);

// Runs argv (argv[0] looked up on PATH) to its end, at most timeoutMs; its standard output
// goes into *out. The exit code, or -1 when it could not run or did not end in time.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr,
               int timeoutMs = 10000);

class Tmux {
  public:
    Tmux();
    // Kills the server and everything in its windows, and waits until they are gone.
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Runs `shellCommand` in a new window of that name, columns x rows, no status line.
    // The first call starts the server.
    bool Start(const std::string& window, const std::string& shellCommand, int columns = 80,
               int rows = 25);
    // A tmux command on this server (arguments after "tmux -S SOCKET"); true on success.
    bool Command(std::vector<std::string> arguments, std::string* out = nullptr) const;

    // The pane's text; with escapes, with the colour sequences tmux shows for its cells.
    std::string Capture(const std::string& window, bool escapes = false) const;
    // The pane's scrolled-off history and then its text. tmux moves a cleared screen into
    // its history, and "Pane is dead" scrolls the last row off.
    std::string CaptureWithHistory(const std::string& window) const;
    // Keys as tmux send-keys names them ("Enter", "C-a") or literal text.
    void SendKeys(const std::string& window, const std::vector<std::string>& keys) const;
    // Whether the window's program has ended.
    bool PaneDead(const std::string& window) const;

    // Polls until the condition holds or the time-out passes; `meanwhile` runs between two
    // looks (reading another terminal, say) and should wait a little for its input; a
    // short pause is made when there is none.
    static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs,
                          const std::function<void()>& meanwhile = {});
    bool WaitForText(const std::string& window, std::string_view text, int timeoutMs,
                     const std::function<void()>& meanwhile = {}) const;

    const std::string& Socket() const { return socket_; }

  private:
    TempDir dir_;  // the configuration file and the server's socket
    std::string tmux_;
    std::string socket_;
    bool started_ = false;
    pid_t serverPid_ = -1;
};

// The PC colour (0-15, as the door's attributes number them) that tmux shows for the
// first cell of `text` in an escaped capture, from the SGR state in force there (bold
// brightens a colour, as on the PC); -1 when the text is not there, 7 for the default.
int PcColourOfText(std::string_view escapedCapture, std::string_view text);

}  // namespace testsupport
