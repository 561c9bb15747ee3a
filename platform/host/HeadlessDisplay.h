// No sysop screen (under a BBS, or DOORLIB_CONSOLE=none): what the door writes on its
// console goes to standard error in UTF-8, a line at a time, for the BBS's log. Line ends
// become newlines, the bell is dropped, and every other control byte is shown as its PC
// glyph, so the copy never carries a control sequence. There is no sysop keyboard. A log
// that does not take the copy in time loses it rather than hold the door.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/Backends.h"
#include "platform/host/BoundedOutput.h"

namespace pc::host {

class HeadlessDisplay : public Display {
  public:
    // copyTo: what gets the copy (standard error), or nullptr for none; it stays the
    // caller's.
    explicit HeadlessDisplay(BoundedOutput* copyTo);

    void Refresh() override { Flush(); }
    void Teletype(uint8_t ch) override;
    bool HasKeyboard() override { return false; }

    // Writes out a line that is still being collected.
    void Flush();

  private:
    void FlushLocked();

    std::mutex mutex_;
    BoundedOutput* out_;
    std::string pending_;
    bool afterCr_ = false;
};

}  // namespace pc::host
