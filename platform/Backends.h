// What a back end supplies to the modelled PC. A program's main installs one set (host
// back ends for beckon and doorinfo, simulated ones for tests) before the library starts;
// nothing else names them. Lines are attached per port with AttachLine (Line.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bios.h"
#include "platform/Dos.h"
#include "platform/Ending.h"
#include "platform/Line.h"
#include "platform/Text.h"

namespace pc {

// Time: a monotonic clock for the tick count, the time of day, and the idle sleep.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint64_t MonotonicNanos() = 0;
    // The PC's own clock: set from the local time at start, then run on by the monotonic
    // clock (a later change of the host's wall clock or of daylight saving time does not
    // move it), passing midnight as it goes.
    virtual DosTime TimeOfDay() = 0;
    // Sleep until the monotonic clock reaches deadline, or until Wake. The simulated clock
    // moves straight to the deadline (or to the next scripted event before it). A deadline
    // of kNoDeadline waits for Wake alone (ReadKey waiting for a key).
    virtual void SleepUntil(uint64_t deadlineNanos) = 0;
    // Thread-safe; ends a SleepUntil in progress (or the next one, if none is).
    virtual void Wake() = 0;
    // A delay no event ends early (DosDelay).
    virtual void Delay(uint64_t deadlineNanos) {
        while (MonotonicNanos() < deadlineNanos) SleepUntil(deadlineNanos);
    }

    static constexpr uint64_t kNoDeadline = UINT64_MAX;
};

// The sysop's screen: draws cells of video memory, never writes them.
class Display {
  public:
    virtual ~Display() = default;
    // Bring the terminal up to date with video memory, the cursor and its shape. Called
    // when the program waits, sleeps or leaves.
    virtual void Refresh() = 0;
    virtual void Bell() {}
    // Every byte the console's teletype writes, as written (a headless host copies it to
    // standard error; the simulation records it).
    virtual void Teletype(uint8_t ch) { (void)ch; }
    // A run of them at once, in order; one virtual call where the screen takes runs.
    virtual void TeletypeRun(const uint8_t* chars, size_t count) {
        for (size_t i = 0; i < count; ++i) Teletype(chars[i]);
    }
    // Around running the command interpreter: give the terminal up, and take it back.
    virtual void Suspend() {}
    virtual void Resume() {}
    // There is a sysop keyboard at all (false when headless).
    virtual bool HasKeyboard() { return true; }
};

// Files by DOS name (see Dos.h for the contract of each).
class FileSystem {
  public:
    virtual ~FileSystem() = default;
    virtual int Open(const Text& dosName, DosOpenMode mode, DosHandle* handle) = 0;
    virtual int Read(DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got) = 0;
    virtual int Seek(DosHandle handle, int32_t position) = 0;
    virtual int Close(DosHandle handle) = 0;
    // Writing, for a program that keeps files of its own; a back end without it refuses.
    virtual int Create(const Text& dosName, DosHandle* handle) {
        (void)dosName;
        *handle = -1;
        return dos_error::kAccessDenied;
    }
    virtual int Write(DosHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) {
        (void)handle;
        (void)buffer;
        (void)count;
        *written = 0;
        return dos_error::kAccessDenied;
    }
    virtual int Commit(DosHandle handle) {
        (void)handle;
        return dos_error::kNone;
    }
    virtual int Rename(const Text& from, const Text& to) {
        (void)from;
        (void)to;
        return dos_error::kAccessDenied;
    }
    virtual int Lock(DosHandle handle, uint32_t offset, uint32_t length, bool lock) {
        (void)handle;
        (void)offset;
        (void)length;
        (void)lock;
        return dos_error::kNone;
    }
    virtual int GetAttributes(const Text& dosName, uint8_t* attributes) {
        (void)dosName;
        *attributes = 0;
        return dos_error::kFileNotFound;
    }
    virtual void NoteNotFound(const Text& dosName) { (void)dosName; }
    virtual void NoteFileFailed(const Text& dosName) { (void)dosName; }
    virtual uint8_t GetDrive() = 0;
    virtual void SetDrive(uint8_t drive) = 0;
    virtual int GetCurrentDir(uint8_t drive, Text* path) = 0;
    virtual int ChangeDir(const Text& path) = 0;
};

// The process around the program: command line, environment, running a program, ending.
class Process {
  public:
    virtual ~Process() = default;
    virtual std::vector<std::string> Arguments() = 0;  // [0] is the program name
    virtual bool GetEnv(const char* name, std::string* value) = 0;
    virtual int Exec(const Text& program, const Text& commandLine) = 0;
    // Ends the process with the code after the exit chain has run. The host lets the
    // lines drain and puts the terminal back; the simulation reports to the test.
    [[noreturn]] virtual void Terminate(int exitCode) = 0;
    // Why the program is about to end (Ending.h): once for the ending, and for a halt with
    // a message once more for each further line of it (code page 437).
    virtual void NoteEnding(Ending ending, const std::string& messageLine) {
        (void)ending;
        (void)messageLine;
    }
    // A line of the program's own for the back end's log (code page 437): what the door
    // wants the sysop to read afterwards.
    virtual void LogLine(const std::string& line) { (void)line; }
    // Answers a software interrupt in place of plain DOS; false leaves it to the platform.
    virtual bool SoftwareInterrupt(uint8_t number, Registers& regs) {
        (void)number;
        (void)regs;
        return false;
    }
    // The start-up video mode (3 colour, 7 monochrome).
    virtual uint8_t StartupVideoMode() { return 3; }
};

// Which line stands behind each COM port, where the program may have a say: a connection
// the BBS passed (see PassedLine in Line.h), or the caller's terminal the program runs on,
// is wired only where the sysop chose nothing.
class LineWiring {
  public:
    virtual ~LineWiring() = default;
    virtual bool Wire(int portIndex, const PassedLine& line) = 0;
    virtual bool ReachesCaller(int portIndex) = 0;
    virtual bool WireCallersTerminal(int portIndex) = 0;
};

struct Backends {
    Clock* clock = nullptr;
    Display* display = nullptr;
    FileSystem* files = nullptr;
    Process* process = nullptr;
    // None: no passed connection is ever wired, and no line reaches a caller by its nature.
    LineWiring* wiring = nullptr;
};

// Installs the back ends and puts every device into its power-on state.
void InstallBackends(const Backends& backends);
const Backends& InstalledBackends();

}  // namespace pc
