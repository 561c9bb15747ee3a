// No sysop screen (under a BBS, or DOORLIB_CONSOLE=none): what the door writes on its
// console before its caller's line is open goes to standard error in UTF-8, for the BBS's
// log, when the program ends or waits (a set-up message that halted it, a listener's
// address). Line ends become newlines, the bell is dropped, and every other control byte
// is shown as its PC glyph, so the copy never carries a control sequence. A log that does
// not take the copy in time loses it rather than hold the door.
//
// Once the caller's line is open, nothing more goes there: some BBSes hand a door's
// standard error to the caller as well as to their log, and the caller must get the
// session's bytes and nothing else. There is no sysop keyboard.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Backends.h"
#include "platform/host/console/BoundedOutput.h"

namespace pc::host {

class HeadlessDisplay : public Display {
  public:
    // copyTo: what gets the copy (standard error), or nullptr for none; it stays the
    // caller's.
    explicit HeadlessDisplay(BoundedOutput* copyTo);

    void Refresh() override { Flush(); }
    void Teletype(uint8_t ch) override;
    void TeletypeRun(const uint8_t* chars, size_t count) override;
    bool HasKeyboard() override { return false; }

    // Writes out what was collected, unless the caller's line is open.
    void Flush();
    // A line of UTF-8 for the log, after what the console wrote before it.
    void Log(const std::string& line);
    // From when this says so, nothing is copied (and what was collected is dropped).
    void SilenceWhen(std::function<bool()> callerLineOpen);
    // Whether what the console writes now still reaches the copy.
    bool CopiesConsole();

  private:
    void FlushLocked();

    std::mutex mutex_;
    BoundedOutput* out_;
    std::string pending_;
    bool afterCr_ = false;
    std::function<bool()> callerLineOpen_;
    bool silenced_ = false;
};

}  // namespace pc::host
