// Start-up of a door session and the exit handler that closes every run, orderly or not.
#include "doorlib/session/DoorStart.h"

#include "doorlib/multitask/Multitasker.h"
#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/session/StartChecks.h"
#include "doorlib/supervision/StatusBar.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Bios.h"
#include "platform/Dos.h"
#include "platform/LineCharset.h"
#include "platform/SessionSummary.h"
#include "platform/TextScreen.h"

namespace {

constexpr uint8_t kMonochromeMode = 7;

pc::ExitHandler SavedExitHandler = nullptr;

void InstallExitHandler() {
    SavedExitHandler = pc::DosGetExitHandler();
    pc::DosSetExitHandler(DoorExitHandler);
}

// The name up to its first blank; a name that starts with a blank has no first name.
Text FirstWordOf(const Text& name) {
    int end = 0;
    while (end < name.Length() && name[end] != ' ') ++end;
    return name.Sub(0, end);
}

// What the sysop's other consoles list of this node.
void ReadSessionSummary(pc::SessionSummary* summary) {
    summary->node = SessionInfo.NodeNumber;
    summary->userName = SessionInfo.UserName;
    summary->doorTitle = SessionInfo.DoorTitle;
    const SessionTime& start = SessionInfo.SessionStart;
    summary->startSeconds = start.Hour * 3600 + start.Minute * 60 + start.Second;
    summary->comPort = SessionInfo.ComPort;
    summary->baudRate = SessionInfo.BaudRate;
}

}  // namespace

// Brings the session up: everything the door program needs before it writes a byte.
void DoorStart() {
    SessionInfo.MultitaskerKind = DetectMultitasker();
    InstallExitHandler();
    if (pc::BiosStartupVideoMode() == kMonochromeMode) SessionInfo.VideoSegment = pc::kMonoSegment;
    ReadConfig();
    SessionInfo.FirstName = FirstWordOf(SessionInfo.UserName);
    TakeIrqParameter();
    // A local session is the sysop's at the local keyboard.
    RequireKeyboardForLocalSession(LocalKeyboardThere);

    ComOpen(SessionInfo.ComPort);
    int32_t rate = SessionInfo.LockedBaud != 0 ? SessionInfo.LockedBaud : SessionInfo.BaudRate;
    ComConfigure(rate, 8, 0, 1);
    // A line that finds out the caller's character set does so before the first screen,
    // and the status bar can then say what it found.
    if (SessionInfo.BaudRate != 0 && ComPortOpen()) pc::LineFindCharset(SessionInfo.ComPort - 1);
    // Keeps our handler the one in force even if anything chained one meanwhile.
    InstallExitHandler();

    pc::DosTime now = pc::DosGetTime();
    SessionInfo.SessionStart = SessionTime{now.hour, now.minute, now.second};
    pc::SnowCheck = false;
    pc::CurrentAttr = 7;
    pc::ConsoleClearWindow();
    pc::ConsoleSetWindow(1, 1, 80, 23);
    DrawStatusBar(true);
    pc::AnnounceSession(ReadSessionSummary);
}

// The last thing that runs: the caller's colour back to grey while the port is still
// open, the port handed back, the status bar rows blanked for DOS to carry on at row 24.
void DoorExitHandler() {
    pc::DosSetExitHandler(SavedExitHandler);
    DoorSetColor(7, 0);
    ComClose();
    pc::CurrentAttr = 7;
    pc::ConsoleSetWindow(1, 24, 80, 25);
    pc::ConsoleClearWindow();
    // Ends the chain: whatever the handler in force now is, it must not run again.
    pc::DosSetExitHandler(nullptr);
}
