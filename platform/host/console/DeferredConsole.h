// The sysop's console, chosen when it is first needed rather than at start-up. The drop
// file may name the caller's connection itself (standard input and output, an inherited
// terminal), and the terminal the door was started on may be that very connection: so the
// choice waits until the drop file has been read, which is before the program first waits,
// asks for the keyboard or ends. What the console's teletype writes before then is kept and
// handed to the console chosen.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Backends.h"

namespace pc::host {

class DeferredConsole final : public Display {
  public:
    // choose: brings the console up (a screen or headless) and gives it; called once.
    explicit DeferredConsole(std::function<Display*()> choose);

    void Refresh() override { Chosen()->Refresh(); }
    void Bell() override { Chosen()->Bell(); }
    void Teletype(uint8_t ch) override;
    void TeletypeRun(const uint8_t* chars, size_t count) override;
    void Suspend() override { Chosen()->Suspend(); }
    void Resume() override { Chosen()->Resume(); }
    bool HasKeyboard() override { return Chosen()->HasKeyboard(); }

    // The console, chosen now if it was not yet.
    Display* Chosen();

  private:
    // Bounds what is kept before the choice: set-up messages are a few lines.
    static constexpr size_t kKeptLimit = 8192;

    std::function<Display*()> choose_;
    std::mutex mutex_;
    Display* chosen_ = nullptr;
    // chosen_ once what was kept has reached it: from then on a character goes straight
    // there, without the lock (every character of the door's output comes this way).
    std::atomic<Display*> ready_{nullptr};
    std::string kept_;
};

}  // namespace pc::host
