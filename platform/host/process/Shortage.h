// The door's end when the host lacks what it needs to start: descriptors or memory (an
// address-space limit, a thread that cannot be had). The door says so in those words on
// standard error and leaves through its way out, the terminals given back, with the DOS
// error number as the exit code: 4 too many open files, 8 insufficient memory.
#pragma once

#include <set>

namespace pc::host {

constexpr int kExitTooManyOpenFiles = 4;
constexpr int kExitInsufficientMemory = 8;

// The name the messages start with; program points into argv[0] and stays valid.
void SetShortageProgramName(const char* program);
// Whether standard error may have the message now (headless, it may reach the caller once
// the line is open); without one, it always may.
void SetShortageMessageGate(bool (*mayWrite)());
// From here on an exception nobody catches that means a shortage (an allocation, a thread
// or descriptor that could not be had) ends the door with its message instead of an abort.
void EndOnShortage();
// Ends the door at once, with its message, unless the descriptors a session needs at most
// can still be opened beside those open (as listed at the start) and openedSince that list.
void CheckDescriptorsAtStart(const std::set<int>& open, int openedSince);
// Ends the door for want of descriptors or memory (exitCode one of the two above); detail
// (may be nullptr) says what could not be had. Through the exit chain when the door runs
// on the main thread, else straight away with the terminals given back.
[[noreturn]] void EndForShortage(int exitCode, const char* detail);
// The message to write once the terminals are given back (nullptr: none).
const char* ShortageMessage();
// Its words without the program's name and the line's end, for the session log, whether
// or not standard error may have them (nullptr: no shortage).
const char* ShortageWords();

// While one lives, a shortage ends the door without the exit chain (which would need
// what is being set up).
class ShortageOutsideExitChain {
  public:
    ShortageOutsideExitChain();
    ~ShortageOutsideExitChain();
    ShortageOutsideExitChain(const ShortageOutsideExitChain&) = delete;
    ShortageOutsideExitChain& operator=(const ShortageOutsideExitChain&) = delete;
};

}  // namespace pc::host
