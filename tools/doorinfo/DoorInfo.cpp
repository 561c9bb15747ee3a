// doorinfo: shows a sysop what the door will make of a node's configuration file and drop
// file, without opening a port or taking the screen. It runs the door's own start-up
// reading, so it gives the same messages and stops where the door would stop.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Dos.h"
#include "platform/host/Cp437.h"
#include "platform/host/Host.h"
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
    "Texts are shown in UTF-8; control bytes as \\xNN. When the door would stop with one\n"
    "of its set-up messages, the message goes to standard error and the exit status is 1.\n"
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

// The line the door would open for the session's port, and whose choice it is. A session
// the drop file made local on a line the sysop left alone is the caller's on standard I/O
// where a BBS runs the door on its pseudo-terminal; run elsewhere, doorinfo says so.
void PrintLine(bool localLogon) {
    const int port = SessionInfo.ComPort;
    const bool hasPort = port >= 1 && port <= 4;
    const int index = hasPort ? port - 1 : 0;
    const bool local = !hasPort || SessionInfo.BaudRate == 0;
    std::string note;
    if (local && !localLogon && pc::host::LineSourceOf(index) == "default")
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

// In force while the door's reading runs: reaching it means the reading halted (with its
// message already on the console, which a headless host copies to standard error).
void ReadingHalted() {
    pc::DosHalt(1);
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
    pc::host::HostOptions options{.sysopScreen = false};
    static doorinfo::LogonConsole console(STDIN_FILENO, STDERR_FILENO);
    const bool localLogon = argc >= 3 && strcasecmp(argv[2], "/L") == 0;
    if (localLogon && isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) options.console = &console;
    pc::host::Start(argc, argv, options);
    if (options.console != nullptr) console.StartKeys();
    pc::DosSetExitHandler(ReadingHalted);
    ReadConfig();
    pc::DosSetExitHandler(nullptr);
    PrintSession(localLogon);
    pc::DosHalt(0);
}
