// pc::host::Start: builds the Linux back ends from the environment and installs them.
#include "platform/host/Host.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/Backends.h"
#include "platform/Idle.h"
#include "platform/Keyboard.h"
#include "platform/PortBus.h"
#include "platform/host/clock/EventLoop.h"
#include "platform/host/clock/HostClock.h"
#include "platform/host/console/BoundedOutput.h"
#include "platform/host/console/CallersTerminal.h"
#include "platform/host/console/ConsoleChoice.h"
#include "platform/host/console/ConsoleTerminalType.h"
#include "platform/host/console/DeferredConsole.h"
#include "platform/host/console/HeadlessDisplay.h"
#include "platform/host/console/ScreenNcurses.h"
#include "platform/host/console/SysopConsoles.h"
#include "platform/host/files/HostFiles.h"
#include "platform/host/line/HostLine.h"
#include "platform/host/line/HostLineWiring.h"
#include "platform/host/line/LineFactory.h"
#include "platform/host/log/HostLog.h"
#include "platform/host/log/LogSetting.h"
#include "platform/host/process/HostProcess.h"
#include "platform/host/process/Shortage.h"
#include "platform/host/process/Signals.h"
#include "platform/host/sys/Environment.h"
#include "platform/host/watch/WatchFolder.h"
#include "platform/host/watch/WatchService.h"

namespace pc::host {

namespace {

std::string programName = "beckon";

// A warning for the sysop: the session log's, or standard error's where there is none.
void Warn(const std::string& message) {
    if (HostLogKept()) {
        LogWarning(message);
    } else {
        StandardError().Write(programName + ": " + message + "\n");
    }
}

// The DOORLIB_COMn values the sysop set. Only an unset variable means the default device:
// one that a wrapper's script expanded to nothing is a mistake, refused when the port opens.
std::array<std::optional<std::string>, 4> SysopLineSettings() {
    std::array<std::optional<std::string>, 4> settings;
    for (int i = 0; i < 4; ++i) {
        std::string name = "DOORLIB_COM" + std::to_string(i + 1);
        if (std::string value; GetEnvironment(name.c_str(), &value)) settings[i] = value;
    }
    return settings;
}

HostLineWiring* wiring = nullptr;
// The terminal the program runs on is a caller's: never the sysop's screen, and the line
// of a session the drop file made local.
bool callersTerminal = false;

// A BBS's forkpty makes the door its terminal's session leader, with the caller there. A
// local logon (/L) is the sysop's own session on the terminal, whoever started the door.
bool TerminalIsCallers(const CommandLineSettings& commandLine) {
    return !commandLine.localLogon && LeadsSessionOfItsTerminal();
}

std::map<char, std::string> DriveMap() {
    std::map<char, std::string> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string name = std::string("DOORLIB_DRIVE_") + letter;
        std::string folder = Environment(name.c_str());
        if (!folder.empty()) drives[letter] = folder;
    }
    drives.try_emplace('C', "/");
    return drives;
}

// ncursesw draws Unicode only under a UTF-8 character type; code page 437 glyphs need it
// whatever the locale says.
void UseUtf8CharacterType() {
    const char* set = std::setlocale(LC_CTYPE, "");
    if (set != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
}

// The caller's character set: the command line's -CHARSET, else DOORLIB_CALLER_CHARSET. An
// empty *error when it is understood, else why not.
CallerCharsetSetting CallerCharsetOf(const OptionValue& option, std::string* error) {
    const bool named = option.given;
    const std::string name = named ? option.name : "DOORLIB_CALLER_CHARSET";
    const std::string text = named ? option.value : Environment("DOORLIB_CALLER_CHARSET");
    CallerCharsetSetting setting = CallerCharsetSetting::kCp437;
    error->clear();
    if (named && !option.hasValue) {
        *error = name + " needs cp437, utf-8 or auto";
    } else if (!ParseCallerCharset(text, &setting)) {
        *error = name + " '" + text + "' is not cp437, utf-8 or auto";
    }
    return setting;
}

EventLoop* loop = nullptr;
HostClock* clock = nullptr;
HostProcess* process = nullptr;
WatchService* watchers = nullptr;
DeferredConsole* console = nullptr;
HeadlessDisplay* headlessConsole = nullptr;
bool stderrIsLog = false;

// Whether any caller's line is open: from then on the caller may read standard error too.
bool CallerLineOpen() {
    return HostLine::AnyOpened();
}

// Headless, standard error may reach the caller once the line is open: nothing goes there.
// With a session log it is only ever the sysop's terminal.
bool StandardErrorIsOurs() {
    if (HostLogKept()) return StandardErrorIsTheSysops();
    return headlessConsole == nullptr || !CallerLineOpen();
}

// The sysop's screen, or none, decided on the lines as they stand once the drop file has
// been read: a terminal that is a caller's line is never the sysop's.
Display* TakeConsole(const HostOptions& options) {
    // The console is being chosen, so the way out cannot draw on it: a shortage meanwhile
    // ends the door at once.
    ShortageOutsideExitChain outside;
    std::array<std::string, 4> specs;
    for (int i = 0; i < 4; ++i) {
        if (wiring->Held(i)) specs[i] = wiring->Setting(i);
    }
    const bool logKept = HostLogKept();
    ConsoleDecision choice =
        ChooseConsole(GatherConsoleFacts(options.sysopScreen, specs, callersTerminal, logKept));
    if (logKept) CopyLogDuringChoice(choice.stderrCopy);
    if (!choice.warning.empty()) Warn(choice.warning + "; running without a sysop screen");

    Display* display = nullptr;
    ScreenNcurses* screen = nullptr;
    if (!choice.headless) {
        UseUtf8CharacterType();
        std::string error;
        TerminalTypeChoice type = ChooseConsoleTerminalType(Environment("DOORLIB_CONSOLE_TERM"),
                                                            Environment("TERM"), TerminfoKnows);
        if (!type.warning.empty()) Warn(type.warning);
        // The shell of ALT+D runs on this terminal too.
        setenv("TERM", type.type.c_str(), 1);
        int shortage = 0;
        CatchResize();
        std::unique_ptr<ScreenNcurses> opened =
            ScreenNcurses::Open(choice.device, type.type, &error, &shortage);
        if (shortage != 0) {
            EndForShortage(shortage == ENOMEM ? kExitInsufficientMemory : kExitTooManyOpenFiles,
                           ("for the sysop screen on " + choice.device).c_str());
        }
        if (opened) {
            screen = opened.release();
            display = screen;
            if (logKept) CopyLogUnderScreen();
        } else {
            Warn("sysop screen on " + choice.device + ": " + error +
                 "; running without a sysop screen");
            // Not a caller's line, so standard error still carries the console (with a
            // session log, where it is a terminal).
            if (!logKept) choice.stderrCopy = true;
        }
    }
    if (display == nullptr) display = options.console;
    HeadlessDisplay* headless = nullptr;
    if (display == nullptr) {
        headless = new HeadlessDisplay(choice.stderrCopy ? &StandardError() : nullptr);
        headless->SilenceWhen(CallerLineOpen);
        display = headless;
        if (logKept) CopyLogThroughHeadless(headless);
    }
    process->SetScreen(screen);
    process->SetHeadless(headless);
    if (watchers != nullptr) display = new SysopConsoles(display, watchers);

    // Files looked for in vain are named as the host searched them on standard error
    // when that is a log: where the console's copy goes, or anywhere but a terminal.
    headlessConsole = headless;
    stderrIsLog = headless != nullptr ? choice.stderrCopy
                                      : options.console == nullptr && !isatty(STDERR_FILENO);

    if (screen != nullptr) {
        screen->StartKeys();
    } else if (options.console == nullptr) {
        KeyboardSetAtEnd();
    }
    return display;
}

// A note beside a message of the door's, after what the console said before it: the
// session log's, or standard error's when that is a log.
void Log(const std::string& note) {
    console->Chosen();
    if (HostLogKept()) {
        LogNote(note);
        return;
    }
    if (!stderrIsLog) return;
    std::string line = programName + ": " + note + "\n";
    if (headlessConsole != nullptr) {
        headlessConsole->Log(line);
    } else {
        StandardError().Write(line);
    }
}

// Puts a line behind a port in place of the one there, which was never opened.
void AttachBuilt(int port, Line* line) {
    Line* before = AttachedLine(port);
    AttachLine(port, line);
    delete before;
}

// The program's name without its folder, pointing into argv[0].
const char* BaseName(int argc, char** argv) {
    if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0') return nullptr;
    const char* slash = std::strrchr(argv[0], '/');
    return slash != nullptr ? slash + 1 : argv[0];
}

std::string BaseNameOf(int argc, char** argv) {
    const char* name = BaseName(argc, argv);
    return name != nullptr ? name : "beckon";
}

// Before the door's thread sleeps: the session's start line once it is up, then a
// termination signal's halt.
void AtSleep() {
    LogStartWhenDue();
    HaltIfSignalled();
}

}  // namespace

void Start(int argc, char** argv, const HostOptions& options) {
    // Before anything is had: a start short of descriptors or memory says so.
    SetShortageProgramName(BaseName(argc, argv));
    SetShortageMessageGate(StandardErrorIsOurs);
    EndOnShortage();
    // Before this program opens anything of its own.
    std::set<int> inherited = HostLineWiring::OpenDescriptors();
    if (options.sysopScreen && options.sessionLog) {
        // After the inherited descriptors were listed: the log's own is none of the BBS's;
        // and before the check, so that a start short of descriptors is logged too.
        StartHostLog(LogSettingOf(options.commandLine.log), options.logIdent,
                     BaseNameOf(argc, argv), options.commandLine.node, LineSettingOf);
    }
    CheckDescriptorsAtStart(inherited, HostLogKept() ? 1 : 0);
    // The back ends live for the whole run, which ends in _exit.
    // The door's thread waits in one loop: its sleeps, the shell's wait, a signal's wake.
    loop = new EventLoop();
    clock = new HostClock(*loop);
    process = new HostProcess(argc, argv, *loop);
    InstallSignalHandling(loop);
    StandardError();  // its way of writing is chosen before anything else is opened
    if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') {
        programName = argv[0];
        size_t slash = programName.rfind('/');
        if (slash != std::string::npos) programName.erase(0, slash + 1);
    }

    // The watch folder is checked now, while a warning can still go to standard error.
    const uid_t user = geteuid();
    WatchSetting watch = WatchFolderFromEnvironment(user);
    if (options.sysopScreen && watch.enabled) {
        std::string error, folder;
        struct stat seen {};
        int folderFd = PrepareWatchFolder(watch, user, &folder, &error, &seen);
        if (folderFd >= 0) {
            watchers = new WatchService(folderFd, folder, clock, &seen);
            loop->Add(watchers, EventLoop::Served::kInSleepsOnly);
            process->SetWatchers(watchers);
        } else {
            Warn(error + "; the door cannot be watched");
        }
    }

    static HostFiles* files = new HostFiles(DriveMap());
    files->SetLogWriter(Log);

    callersTerminal = TerminalIsCallers(options.commandLine);
    wiring = new HostLineWiring(
        SysopLineSettings(),
        [](int port, Line* line, const std::string&) { AttachBuilt(port, line); },
        std::move(inherited), callersTerminal);
    static HostOptions chosenWith = options;
    console = new DeferredConsole([] { return TakeConsole(chosenWith); });
    SetHostLogConsoleChoice([] { console->Chosen(); });

    Backends backends;
    backends.clock = clock;
    backends.display = console;
    backends.files = files;
    backends.process = process;
    backends.wiring = wiring;
    InstallBackends(backends);

    // Parameter 2 names the IRQ of a non-standard card. There is no card here, so the
    // modelled ports are jumpered to the IRQ named; the door refuses what is out of range.
    const int irq = options.commandLine.irq;
    std::string charsetError;
    CallerCharsetSetting charset =
        CallerCharsetOf(options.commandLine.callerCharset, &charsetError);
    HostLine::UseCallerCharsetForLines(charset, charsetError);
    HostLine::ServeLinesIn(loop);
    for (int i = 0; i < 4; ++i) {
        if (irq != 0) SetUartIrqLine(i, irq);
        AttachBuilt(i, wiring->BuildLine(i));
    }

    // A termination signal halts at the next poll or sleep of the main thread.
    SetIdlePollHook(HaltIfSignalled);
    clock->SetSleepCheck(AtSleep);
}

std::string LineSettingOf(int portIndex) {
    if (wiring == nullptr || portIndex < 0 || portIndex > 3) return std::string();
    return wiring->Setting(portIndex);
}

std::string LineSourceOf(int portIndex) {
    if (wiring == nullptr || portIndex < 0 || portIndex > 3) return std::string();
    return wiring->Source(portIndex);
}

// The choice TakeConsole makes for the door.
bool DoorWouldTakeSysopScreen() {
    if (wiring == nullptr) return false;
    std::array<std::string, 4> specs;
    for (int i = 0; i < 4; ++i) {
        if (wiring->Held(i)) specs[i] = wiring->Setting(i);
    }
    return !ChooseConsole(GatherConsoleFacts(true, specs, callersTerminal)).headless;
}

}  // namespace pc::host
