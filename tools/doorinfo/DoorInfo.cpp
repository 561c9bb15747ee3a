// doorinfo: shows a sysop what the door will make of a node's configuration file and drop
// file, without opening a port or taking the screen. It runs the door's own start-up
// reading and checks (the IRQ parameter, the local keyboard, the line, SFNODE.DAT), so it
// gives the same messages and stops where the door would stop.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "door/NodeFile.h"
#include "doorlib/session/DoorOptions.h"
#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/session/StartChecks.h"
#include "platform/Backends.h"
#include "platform/Dos.h"
#include "platform/Line.h"
#include "platform/host/Host.h"
#include "platform/host/codec/Cp437.h"
#include "platform/host/console/BoundedOutput.h"
#include "platform/host/line/HostLine.h"
#include "platform/host/line/LineFactory.h"
#include "tools/doorinfo/LogonConsole.h"

namespace {

const char kUsage[] =
    "Usage: doorinfo CONFIGFILE [/L | IRQ] [-D DROPFILE] [-N NODE] [-S SOCKET]\n"
    "       doorinfo -h | --help | -? | --version\n"
    "\n"
    "Reads the door's configuration file and the drop file it points to, exactly as the\n"
    "door does when it starts, and prints the caller's session as the door sees it, one\n"
    "Field=value line per field. No port is opened and the screen is left alone; with /L\n"
    "it asks for the local logon's name on the terminal, as the door does.\n"
    "\n"
    "The last two lines name the line the door would open for the session's COM port and\n"
    "where that choice came from (a DOORLIB_COMn setting, the drop file, the BBS's\n"
    "terminal, the default). Under a BBS that runs doors on a pseudo-terminal, a drop\n"
    "file that says local puts the caller on standard I/O; run from a shell, LineFrom\n"
    "says so.\n"
    "\n"
    "Texts are shown in UTF-8; control bytes as \\xNN. Wherever the door would stop before\n"
    "its first screen (its reading, an IRQ out of range, a local session without the\n"
    "sysop's keyboard, a line it could not open, SFNODE.DAT), doorinfo stops with the\n"
    "door's message on standard error and exit status 1. The caller's descriptor is only\n"
    "looked at; a device is not opened.\n"
    "\n"
    "DOS drives are host folders: DOORLIB_DRIVE_C=/srv/bbs maps C:\\ (default: C:\\ is /).\n"
    "The sysop guide: " BECKON_GUIDE "; man doorinfo.\n";

// A text as the sysop should read it: glyphs in UTF-8, but control bytes visible as
// escapes, so a stray CR or NUL in a drop file cannot hide or garble anything.
std::string Shown(const Text& text) {
    std::string out;
    for (int i = 0; i < text.Length(); ++i) {
        uint8_t b = text[i];
        if (b < 32 || b == 127) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", b);
            out += escape;
        } else {
            pc::host::AppendUtf8(out, pc::host::Cp437ToUnicode(b));
        }
    }
    return out;
}

void Print(const char* field, const std::string& value) {
    std::printf("%s=%s\n", field, value.c_str());
}
void Print(const char* field, const Text& value) {
    Print(field, Shown(value));
}
void Print(const char* field, bool value) {
    Print(field, std::string(value ? "true" : "false"));
}
void Print(const char* field, int32_t value) {
    Print(field, std::to_string(value));
}

bool HasPort() {
    return SessionInfo.ComPort >= 1 && SessionInfo.ComPort <= 4;
}

// A session the drop file made local on a line the sysop left alone is the caller's on
// standard I/O where a BBS runs the door on its pseudo-terminal; run elsewhere, doorinfo
// says so.
bool BbsTerminalWouldBeTheLine(bool localLogon) {
    const int index = HasPort() ? SessionInfo.ComPort - 1 : 0;
    const bool local = !HasPort() || SessionInfo.BaudRate == 0;
    return local && !localLogon && pc::host::LineSourceOf(index) == "default";
}

// The line the door would open for the session's port, and whose choice it is.
void PrintLine(bool localLogon) {
    const bool hasPort = HasPort();
    const int index = hasPort ? SessionInfo.ComPort - 1 : 0;
    std::string note;
    if (BbsTerminalWouldBeTheLine(localLogon))
        note = "; stdio when a BBS runs the door on its pseudo-terminal";
    if (!hasPort) {
        Print("Line", std::string("none"));
        Print("LineFrom", "no port: a local session" + note);
        return;
    }
    Print("Line", pc::host::LineSettingOf(index));
    Print("LineFrom", pc::host::LineSourceOf(index) + note);
}

void PrintSession(bool localLogon) {
    Print("UserName", SessionInfo.UserName);
    Print("UserAlias", SessionInfo.UserAlias);
    Print("UserCity", SessionInfo.UserCity);
    Print("UserPhone", SessionInfo.UserPhone);
    Print("AnsiEnabled", SessionInfo.AnsiEnabled);
    Print("SecurityLevel", int32_t{SessionInfo.SecurityLevel});
    Print("BaudRate", SessionInfo.BaudRate);
    Print("MinutesAllowed", int32_t{SessionInfo.MinutesAllowed});
    Print("ErrorCorrecting", SessionInfo.ErrorCorrecting);
    Print("NodeNumber", int32_t{SessionInfo.NodeNumber});
    Print("ComPort", int32_t{SessionInfo.ComPort});
    Print("DropPath", SessionInfo.DropPath);
    Print("ConfigLine3", SessionInfo.ConfigLine3);
    Print("ConfigLine4", SessionInfo.ConfigLine4);
    Print("LockedBaud", SessionInfo.LockedBaud);
    PrintLine(localLogon);
    std::fflush(stdout);
}

// What the door does instead where it would not stop (on a BBS's pseudo-terminal), said on
// standard error after its message.
std::string haltNote;

// In force while the door's reading and checks run: reaching it means the door would have
// halted (with its message already on the console, which a headless host copies to
// standard error).
void ReadingHalted() {
    if (!haltNote.empty()) {
        // After the message, which the console still holds.
        pc::InstalledBackends().display->Refresh();
        pc::host::StandardError().Write("doorinfo: " + haltNote + "\n");
    }
    pc::DosHalt(1);
}

bool logonFoundKeys = false;

// The door's own keyboard is its sysop screen's, which doorinfo does not take: the door
// has one where it would take a screen, or where the local logon found keys.
bool DoorWouldHaveKeyboard() {
    return logonFoundKeys || pc::host::DoorWouldTakeSysopScreen();
}

void CheckKeyboard(bool localLogon, bool logonKeys) {
    if (BbsTerminalWouldBeTheLine(localLogon))
        haltNote =
            "where a BBS runs the door on its pseudo-terminal, the door takes that "
            "terminal for the caller's line (stdio)";
    logonFoundKeys = logonKeys;
    RequireKeyboardForLocalSession(DoorWouldHaveKeyboard);
    haltNote.clear();
}

// What opening the port's line would refuse, found without opening it: the caller's
// connection stays the BBS's, untouched.
void CheckLine() {
    if (!HasPort()) return;
    const int index = SessionInfo.ComPort - 1;
    std::string reason;
    pc::Line* line = pc::AttachedLine(index);
    if (line != nullptr && !line->WouldOpen(&reason))
        pc::host::HaltLineUnusable(index, pc::host::LineSettingOf(index), reason);
}

}  // namespace

int main(int argc, char** argv) {
    // Only the first argument asks; anything else is read as the door would read it.
    if (argc >= 2) {
        const char* first = argv[1];
        if (std::strcmp(first, "-h") == 0 || std::strcmp(first, "--help") == 0 ||
            std::strcmp(first, "-?") == 0) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(first, "--version") == 0) {
            std::puts("doorinfo " BECKON_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    // A local logon asks for the name on the terminal, as the door does on its screen.
    pc::host::HostOptions options{.sysopScreen = false,
                                  .commandLine = CommandLineSettingsOf(argc, argv)};
    static doorinfo::LogonConsole console(STDIN_FILENO, STDERR_FILENO);
    const bool localLogon = options.commandLine.localLogon;
    if (localLogon && isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) options.console = &console;
    pc::host::Start(argc, argv, options);
    if (options.console != nullptr) console.StartKeys();
    // In the door's order: its start-up, then the node file the door itself reads.
    pc::DosSetExitHandler(ReadingHalted);
    ReadConfig();
    TakeIrqParameter();
    CheckKeyboard(localLogon, options.console != nullptr);
    CheckLine();
    uint8_t nodeRecord[kNodeRecordSize];
    ReadNodeRecord(nodeRecord);
    pc::DosSetExitHandler(nullptr);
    PrintSession(localLogon);
    pc::DosHalt(0);
}
