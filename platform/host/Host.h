// The Linux host: installs the host back ends for a program's main.
//
// Settings come from the environment, so the command line stays the door's own:
//   DOORLIB_COM1..DOORLIB_COM4  the line behind each port (default /dev/ttyS0..3):
//                               a device path, "stdio", "fd:N", "fd:IN,OUT",
//                               "listen:HOST:PORT", fd:N and listen: optionally
//                               followed by ",telnet"
//   DOORLIB_CONSOLE             the sysop's screen: a terminal device, or "none"
//   DOORLIB_CONSOLE_TERM        its terminal type (else TERM when known, else xterm)
//   DOORLIB_WATCH_DIR           the folder of the watch socket doorwatch attaches to,
//                               or "none" (WatchFolder.h)
//   DOORLIB_DRIVE_A..Z          the host folder of a DOS drive
//   DOORLIB_LOG                 the session log: syslog, syslog:FACILITY, none or a file
//                               (LogSetting.h); -LOG on the command line wins
// What the command line says to the host comes read (HostOptions::commandLine): the host
// knows no option's name.
#pragma once

#include <string>

#include "platform/Backends.h"
#include "platform/CommandLineSettings.h"
#include "platform/Line.h"

namespace pc::host {

struct HostOptions {
    // Take the sysop's terminal for the screen and keys (beckon); doorinfo does not.
    bool sysopScreen = true;
    // A console of the program's own in place of the sysop screen or the headless copy
    // (doorinfo's local logon on its terminal); it brings its own keys.
    Display* console = nullptr;
    // Keep the session log (HostLog.h), with standard error only the sysop terminal's copy
    // of it. A program without a sysop screen is a tool whose standard error is its output
    // (doorinfo): it keeps none, whatever this says.
    bool sessionLog = true;
    // The program's name in the log (syslog's ident: journalctl -t beckon), whatever the
    // file it runs from is called.
    const char* logIdent = "beckon";
    // The command line's settings for the host, as the library reads them
    // (CommandLineSettingsOf): the local logon, the IRQ, the node, -CHARSET and -LOG.
    CommandLineSettings commandLine;
};

// Installs clock, display, keyboard, files, process, signals and the lines; from here on
// a crash or signal still gives the terminal back.
void Start(int argc, char** argv, const HostOptions& options);

// After Start: the setting of the line behind COMn (portIndex 0-3), as the program would
// open it, and where it came from ("DOORLIB_COM1", "default").
std::string LineSettingOf(int portIndex);
std::string LineSourceOf(int portIndex);

// After Start and the drop file: whether the door, started as this program was and on the
// lines as they stand, would take a sysop screen and its keys.
bool DoorWouldTakeSysopScreen();

// Builds the line named by a DOORLIB_COMn value; nullptr with *error set when the value
// is not understood. The line opens its device only at Line::Open.
Line* CreateLine(const std::string& setting, std::string* error);

}  // namespace pc::host
