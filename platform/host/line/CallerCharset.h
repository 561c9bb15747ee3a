// The caller's character set on one line (DOORLIB_CALLER_CHARSET): code page 437 as the
// door speaks it, UTF-8, or found out by the probe before the door's first screen. Sits
// between the wire protocol (telnet, outermost) and the UART; the door, its library and
// the sysop's screen keep code page 437 whatever is chosen. Everything but the Setting,
// Known, Name and Want calls belongs to the thread serving the line.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/codec/Utf8Codec.h"
#include "platform/host/line/CharsetProbe.h"

namespace pc::host {

enum class CallerCharsetSetting : uint8_t { kCp437, kUtf8, kAuto };

// "cp437", "utf-8" (or "utf8") or "auto", any case; empty is cp437. False for anything else.
bool ParseCallerCharset(std::string_view text, CallerCharsetSetting* setting);

class CallerCharset {
  public:
    // The bytes from the caller held back while the probe runs are capped at this; the
    // rest wait in the kernel.
    static constexpr size_t kMostHeld = 4096;

    // Before the line opens.
    void Use(CallerCharsetSetting setting);
    CallerCharsetSetting Setting() const { return setting_; }

    // Thread-safe. The character set is settled (not auto, or the probe has its verdict).
    bool Known() const { return chosen_.load(std::memory_order_acquire) != Chosen::kPending; }
    // What the line sends: "" for the plain code page 437 setting (nothing translated),
    // else "UTF-8" or "CP437" once known.
    const char* Name() const;
    // The probe is wanted now (the door starts its session, or sends its first byte).
    void Want() { wanted_.store(true, std::memory_order_release); }

    // Anything to do at all: false for the code page 437 setting, whose bytes pass as they are.
    bool Translates() const { return setting_ != CallerCharsetSetting::kCp437; }
    // The door's bytes wait until the probe's verdict (the probe goes first).
    bool HoldsOutput() const { return !Known(); }
    bool ProbeDue() const;
    void StartProbe(uint64_t nowMs, std::vector<uint8_t>& send);
    // The caller's data bytes into code page 437 bytes for the UART (deliver); the probe's
    // own bytes for the caller's screen go to send.
    void Receive(const uint8_t* data, size_t count, uint64_t nowMs, std::vector<uint8_t>& deliver,
                 std::vector<uint8_t>& send);
    void Tick(uint64_t nowMs, std::vector<uint8_t>& deliver, std::vector<uint8_t>& send);
    // Milliseconds until Tick has something to do; -1 for nothing.
    int64_t MillisToTick(uint64_t nowMs) const { return probe_.MillisToTick(nowMs); }
    // Room for more of the caller's bytes while the probe holds them back.
    bool AcceptsInput() const { return held_.size() < kMostHeld; }
    // The door's code page 437 bytes as the caller's terminal takes them.
    void Send(const uint8_t* data, size_t count, std::vector<uint8_t>& out);

  private:
    enum class Chosen : uint8_t { kPending, kCp437, kUtf8 };

    void Decode(const uint8_t* data, size_t count, std::vector<uint8_t>& deliver);
    void Settle(std::vector<uint8_t>& deliver);

    CallerCharsetSetting setting_ = CallerCharsetSetting::kCp437;
    std::atomic<Chosen> chosen_{Chosen::kCp437};
    std::atomic<bool> wanted_{false};
    CharsetProbe probe_;
    Utf8ToCp437 decoder_;
    // Before the verdict: the caller's bytes in order, from the first one the verdict
    // decides on (ASCII before it means the same in both and passes at once).
    std::vector<uint8_t> held_;
    std::vector<uint8_t> scratch_;
};

}  // namespace pc::host
