// doorinfo's console for a local logon on its terminal: what the library writes on its
// console goes out as a terminal shows it (glyphs in UTF-8, backspace erasing), and keys
// come from the terminal's input, as the door's own screen takes them.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/Backends.h"
#include "platform/host/console/TerminalKeys.h"

namespace doorinfo {

class LogonConsole final : public pc::Display {
  public:
    // in: the terminal the keys come from; out: where the console's text goes.
    LogonConsole(int in, int out);

    // Takes the terminal's input key by key, without its echo (the console echoes); the
    // host gives the terminal its mode back on every way out. False when in is no terminal.
    bool StartKeys();

    void Refresh() override;
    void Teletype(uint8_t ch) override;
    bool HasKeyboard() override { return true; }

  private:
    void FlushLocked();

    int in_;
    int out_;
    std::mutex mutex_;
    std::string pending_;
    std::unique_ptr<pc::host::TerminalKeys> keys_;
};

}  // namespace doorinfo
