// The modelled PC for fuzz targets: back ends that keep every input inside the process.
// A halt becomes a thrown fuzz::Halt caught by the target (the library itself neither
// throws nor catches; the exception only passes through it), files live in memory, and
// every input starts from power-on with a fresh SessionInfo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Line.h"

namespace fuzz {

// An invariant the input broke: report it and abort, which the fuzzer records as a crash.
#define FUZZ_CHECK(condition, what)                                                              \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", __FILE__, __LINE__, what, \
                         #condition);                                                            \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

// Power-on with these command-line parameters (without the program name), no files, no
// keyboard, an empty console record and SessionInfo at its start values.
void Begin(const std::vector<std::string>& params = {});

// A file every DOS path whose last component is name (any case, any folder) opens.
void AddFile(const std::string& name, std::string bytes);

// Runs body to its end or to its halt. True when it returned; false when it halted, with
// the exit code in *exitCode.
bool RunUntilHalt(const std::function<void()>& body, int* exitCode = nullptr);

// The local ANSI interpreter keeps its state between inputs; this brings it back to the
// start from any state (after Begin; it moves the cursor).
void ResetAnsiInterpreter();

// Every byte the console's teletype wrote since Begin.
const std::string& Console();

// Open file handles (a halt may leave the reader's file open; none may leak otherwise).
int OpenHandles();

// A set-up error message as HaltWithMessage writes it: two BELs, the square bullet and a
// blank, text, CR LF.
bool IsHaltMessage(const std::string& console);

// --- scripted sessions: what the caller and the sysop do while the program waits ------

// Runs whenever the program goes idle, before the clock moves on: the place where a
// target's next scripted event happens. It returns false when it had nothing left to do;
// an idle wait without a deadline then fails as waiting for ever.
void SetIdleHook(std::function<bool()> hook);
// Simulated monotonic time in nanoseconds, and a scripted pause.
uint64_t Now();
void AdvanceClock(uint64_t nanos);
// From now on the program may run for at most nanos of simulated time; past it a check
// fails. Begin lifts the limit.
void SetTimeLimit(uint64_t nanos);
// A sysop keyboard (Begin: none).
void SetKeyboard(bool present);

// A caller on COM1: takes every byte the door sends and keeps it, has carrier until it
// hangs up, and hands its bytes to the UART as a line does, as far as the FIFO takes them
// (the rest at the next Deliver).
class CallerLine : public pc::Line {
  public:
    bool TransmitRoom() override { return true; }
    void Transmit(uint8_t byte) override { sent.push_back(static_cast<char>(byte)); }
    pc::ModemLines Modem() override;
    void Send(const uint8_t* bytes, size_t count);
    // Moves waiting bytes into the UART; true when any went.
    bool Deliver();
    void HangUp();
    bool Waiting() const { return !pending_.empty(); }

    std::string sent;

  private:
    bool carrier_ = true;
    std::deque<uint8_t> pending_;
};

// A fresh caller, attached to COM1 (detached by the next Begin).
CallerLine& AttachCaller();

}  // namespace fuzz
