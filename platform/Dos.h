// DOS services of the modelled PC: time of day, command line, environment, files by DOS
// name, current drive and directory, the command interpreter, delays, and halting through
// the exit chain.
#pragma once

#include <cstdint>

#include "platform/Text.h"

namespace pc {

// DOS error numbers the door sees.
namespace dos_error {
constexpr int kNone = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInvalidDrive = 15;
constexpr int kSeekError = 25;
constexpr int kReadFault = 30;
constexpr int kLockViolation = 33;
}  // namespace dos_error

struct DosTime {
    uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};
// Local time of day. A poll (see Idle.h).
DosTime DosGetTime();

// Command-line parameters as DOS splits them; ParamStr(0) is the program's name.
int DosParamCount();
Text DosParamStr(int index);

// An environment variable; found is false when it is not set.
Text DosGetEnv(const char* name, bool* found = nullptr);

// Files by DOS name: backslashes separate, a drive letter may lead, and every component is
// found without regard to case. Open modes as DOS function 3Dh's access field.
enum class DosOpenMode : uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
using DosHandle = int;  // -1 = none
// Returns a DOS error number (0 on success): 2 file not found, 3 path not found, 5 access
// denied (also for a directory or a file the mode is refused on).
int DosOpen(const Text& name, DosOpenMode mode, DosHandle* handle);
// Reads up to count bytes; *got is how many (0 at the end of the file). Returns a DOS error.
int DosRead(DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got);
// Moves to an absolute byte position (a negative one is an error). Returns a DOS error.
int DosSeek(DosHandle handle, int32_t position);
int DosClose(DosHandle handle);
// Creates a file, or empties the one there, open for writing (function 3Ch). Returns a
// DOS error: 3 when a folder on the way is missing, 5 when it may not be written.
int DosCreate(const Text& name, DosHandle* handle);
// Writes count bytes at the position (function 40h); *written is how many. Fewer than
// count is the disk's refusal. Returns a DOS error.
int DosWrite(DosHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written);
// Puts what was written on the disk before it returns (function 68h). Returns a DOS error.
int DosCommit(DosHandle handle);
// Gives a file a new name (function 56h). A file under the new name is replaced in one
// step, as the host renames: a reader opens the old file or the new, never a part of it.
int DosRename(const Text& from, const Text& to);
// Locks or unlocks a region of an open file against every other program (function 5Ch).
// A region another program holds is 33 at once; the caller waits and tries again.
int DosLock(DosHandle handle, uint32_t offset, uint32_t length, bool lock);
// A name's attributes (function 4300h): the directory bit is all the door looks at.
constexpr uint8_t kDosAttributeDirectory = 0x10;
int DosGetAttributes(const Text& name, uint8_t* attributes);
// A file the program looked for and did not find: the host's log may say where on its
// side it was looked for. Nothing reaches the console.
void DosNoteNotFound(const Text& name);
// A file that is there and that the program could not open or read: the host's log may say
// which file on its side and why. Nothing reaches the console.
void DosNoteFileFailed(const Text& name);

// Current drive, 0 = A (function 19h) and select (0Eh).
uint8_t DosGetDrive();
void DosSetDrive(uint8_t drive);
// Current directory of a drive (0 = default, 1 = A) without drive and leading backslash,
// as function 47h gives it. Returns a DOS error.
int DosGetCurrentDir(uint8_t drive, Text* path);
// Change directory (function 3Bh); a drive letter may lead. Returns a DOS error.
int DosChangeDir(const Text& path);

// Runs a program (the command interpreter) with a command line and waits for it. The
// screen and keyboard belong to it meanwhile. Returns a DOS error (2 when it cannot run).
int DosExec(const Text& program, const Text& commandLine);
// Hands the vectors the run-time took at start back, and takes them again (around Exec).
void DosSwapVectors();

// Waits ms milliseconds without spinning.
void DosDelay(uint16_t ms);

// The exit chain: one handler in force at a time.
using ExitHandler = void (*)();
ExitHandler DosGetExitHandler();
void DosSetExitHandler(ExitHandler handler);
// Halts the program: while a handler is in force, take it out of force and call it; then
// end with the exit code. Never returns. A halt made inside a handler changes the code and
// goes on with the chain.
[[noreturn]] void DosHalt(int exitCode);

}  // namespace pc
