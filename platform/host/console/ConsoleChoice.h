// Where the sysop's screen goes. The caller is often on standard input and output, a
// pseudo-terminal that may also be the door's controlling terminal, so by default the
// screen never goes to a terminal that is a caller's line: then the run is headless, and
// what the door writes on its console goes to standard error instead (unless standard
// error is a caller's line too). The terminal of a door that a BBS started as its session
// leader (forkpty) is the caller's, whatever the lines are.
//
// A program that keeps a session log (beckon) copies to standard error only when that is a
// terminal, the sysop's: a pipe or file there is a BBS's log, and some BBSes hand it to the
// caller as well.
//
//   DOORLIB_CONSOLE unset or empty   the controlling terminal, unless a line uses it
//   DOORLIB_CONSOLE=none             headless
//   DOORLIB_CONSOLE=/dev/pts/7       that terminal (refused, headless, if a line uses it)
//
// A door started in the background of its controlling terminal (with & from a shell)
// leaves that terminal to the job in the foreground: headless, with a warning.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pc::host {

// What a descriptor or path refers to: terminals are the same when their device numbers
// are (so /dev/tty matches the terminal it stands for), other files by device and inode.
struct FileIdentity {
    bool valid = false;
    bool charDevice = false;  // terminals and other character devices
    uint64_t rdev = 0;        // character devices
    uint64_t dev = 0, ino = 0;
    bool SameAs(const FileIdentity& other) const;
};

// The line behind one port, as far as the console choice cares.
struct LineTarget {
    enum class Kind : uint8_t { kNone, kStdio, kDevice, kDescriptor };
    Kind kind = Kind::kNone;
    FileIdentity id;     // kDevice, kDescriptor
    FileIdentity outId;  // kDescriptor given as fd:IN,OUT: the output
    bool Uses(const FileIdentity& other) const { return id.SameAs(other) || outId.SameAs(other); }
};

struct ConsoleFacts {
    bool sysopScreenWanted = true;  // the program takes a sysop screen at all
    bool consoleSet = false;        // DOORLIB_CONSOLE set and not empty
    std::string console;            // its value
    FileIdentity consoleId;         // the named terminal, when consoleSet
    FileIdentity controllingTerminal;
    bool inForeground = true;  // this process group is the controlling terminal's foreground
    // The terminal on standard input and output, the controlling one, is a caller's.
    bool terminalIsCallers = false;
    FileIdentity stdinId, stdoutId, stderrId;
    bool stderrIsTerminal = false;  // looked at only with stderrOnlyAsTerminal
    // The program keeps a session log: standard error gets a copy only as a terminal.
    bool stderrOnlyAsTerminal = false;
    std::array<LineTarget, 4> lines;
};

struct ConsoleDecision {
    bool headless = true;
    std::string device;  // the terminal to open when not headless
    // Standard error is the sysop's: headless, it gets a copy of the console; and the
    // session log's copy (with stderrOnlyAsTerminal).
    bool stderrCopy = false;
    std::string warning;  // why a named console was not taken
};

// The rules, on facts gathered beforehand (a table of cases tests them).
ConsoleDecision ChooseConsole(const ConsoleFacts& facts);

// The facts of this process: the environment (DOORLIB_CONSOLE, the effective line specs)
// and its descriptors; terminalIsCallers and stderrOnlyAsTerminal as the caller knows them.
ConsoleFacts GatherConsoleFacts(bool sysopScreenWanted, const std::array<std::string, 4>& lineSpecs,
                                bool terminalIsCallers = false, bool stderrOnlyAsTerminal = false);

FileIdentity IdentityOfDescriptor(int fd);
FileIdentity IdentityOfPath(const std::string& path);
// The process's controlling terminal (invalid when it has none); *foreground, when given,
// says whether this process's group is that terminal's foreground group.
FileIdentity IdentityOfControllingTerminal(bool* foreground = nullptr);

}  // namespace pc::host
