// The session log's lines of a run, and the sysop's copy of them.
#include "platform/host/log/HostLog.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/SessionSummary.h"
#include "platform/host/console/BoundedOutput.h"
#include "platform/host/console/CallersTerminal.h"
#include "platform/host/console/ConsoleChoice.h"
#include "platform/host/console/HeadlessDisplay.h"
#include "platform/host/log/SessionLines.h"
#include "platform/host/process/Signals.h"

namespace pc::host {

namespace {

// Where the sysop's copy goes now.
enum class Copy : uint8_t {
    kUndecided,  // before the console choice: kept
    kNone,
    kNow,       // straight to standard error
    kHeadless,  // through the headless console's copy
};

std::mutex mutex;
SessionLog* sessionLog = nullptr;
std::string program;
std::string (*lineOf)(int) = nullptr;
std::atomic<Copy> copy{Copy::kUndecided};
void (*chooseConsole)() = nullptr;
bool stderrSysops = false;  // the console choice's verdict, once it is made
HeadlessDisplay* headless = nullptr;
std::vector<std::string> kept;  // lines for standard error, each with its end
Ending ending = Ending::kNone;
int endingSignal = 0;
std::string haltMessage;  // code page 437, lines ended by "\n"
std::atomic<bool> started{false};
bool ended = false;
SessionFacts facts;

int NowSeconds() {
    Clock* clock = InstalledBackends().clock;
    if (clock == nullptr) return 0;
    DosTime t = clock->TimeOfDay();
    return t.hour * 3600 + t.minute * 60 + t.second;
}

// Reads the announced session now (on the door's thread); false before it was announced.
bool ReadSession() {
    SessionSummaryReader reader = AnnouncedSession();
    if (reader == nullptr) return false;
    SessionSummary summary;
    reader(&summary);
    sessionLog->SetNode(summary.node);
    facts = FactsOf(summary, NowSeconds(), lineOf);
    return true;
}

void WriteNow(const std::string& line) {
    StandardError().Write(line);
}

// One line of the sysop's copy, where it goes now (with the mutex held).
void CopyLine(const std::string& line) {
    switch (copy) {
        case Copy::kNone: break;
        case Copy::kUndecided: kept.push_back(line); break;
        case Copy::kNow: WriteNow(line); break;
        case Copy::kHeadless:
            // Once the caller's line is open the console's copy stops (the console shows
            // the session), but standard error is still the sysop's terminal.
            if (headless->CopiesConsole()) {
                headless->Log(line);
            } else {
                WriteNow(line);
            }
            break;
    }
}

void Decide(Copy now) {
    copy = now;
    std::vector<std::string> lines;
    lines.swap(kept);
    for (const std::string& line : lines) CopyLine(line);
}

// The start line, once the session is up and on the door's own thread (which reads its
// summary), before anything else is logged of the session.
void StartIfDue() {
    if (started || !OnMainThread() || !ReadSession()) return;
    started = true;
    sessionLog->Write(SessionLog::Severity::kInfo, StartLine(facts));
}

void Note(SessionLog::Severity severity, const std::string& text) {
    if (sessionLog == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex);
    StartIfDue();
    sessionLog->Write(severity, text);
    CopyLine(program + ": " + text + "\n");
}

// Before the console is chosen: a terminal, and none the caller is known to have.
bool LooksTheSysops() {
    if (isatty(STDERR_FILENO) == 0) return false;
    FileIdentity err = IdentityOfDescriptor(STDERR_FILENO);
    bool onStdio = err.SameAs(IdentityOfDescriptor(STDIN_FILENO)) ||
                   err.SameAs(IdentityOfDescriptor(STDOUT_FILENO));
    if (!onStdio) return true;
    if (LeadsSessionOfItsTerminal()) return false;
    for (int i = 1; i <= 4; ++i) {
        const char* line = std::getenv(("DOORLIB_COM" + std::to_string(i)).c_str());
        if (line != nullptr && std::string(line) == "stdio") return false;
    }
    return true;
}

}  // namespace

void StartHostLog(const LogSetting& setting, const std::string& ident, const std::string& name,
                  int nodeGiven, std::string (*lineOfPort)(int portIndex)) {
    std::lock_guard<std::mutex> lock(mutex);
    program = name;
    lineOf = lineOfPort;
    std::string fallback;
    sessionLog = new SessionLog(setting, ident, &fallback);
    if (nodeGiven >= 0) sessionLog->SetNode(nodeGiven);
    if (!fallback.empty()) CopyLine(program + ": " + fallback + "\n");
}

void SetHostLogConsoleChoice(void (*choose)()) {
    chooseConsole = choose;
}

bool HostLogKept() {
    return sessionLog != nullptr;
}

void CopyLogDuringChoice(bool copyIt) {
    std::lock_guard<std::mutex> lock(mutex);
    stderrSysops = copyIt;
    Decide(copyIt ? Copy::kNow : Copy::kNone);
}

void CopyLogUnderScreen() {
    std::lock_guard<std::mutex> lock(mutex);
    Decide(Copy::kNone);
}

void CopyLogThroughHeadless(HeadlessDisplay* display) {
    std::lock_guard<std::mutex> lock(mutex);
    if (copy == Copy::kNone || display == nullptr) return;
    headless = display;
    Decide(Copy::kHeadless);
}

bool StandardErrorIsTheSysops() {
    std::lock_guard<std::mutex> lock(mutex);
    return copy == Copy::kUndecided ? LooksTheSysops() : stderrSysops;
}

void LogWarning(const std::string& text) {
    Note(SessionLog::Severity::kWarning, text);
}

void LogNote(const std::string& text) {
    Note(SessionLog::Severity::kError, text);
}

void LogDoorLine(const std::string& cp437) {
    Note(SessionLog::Severity::kInfo, LogTextOf(cp437));
}

void LogEnding(Ending noted, const std::string& messageLine) {
    if (sessionLog == nullptr) return;
    // Whether the console's copy will carry the message depends on the console: have it
    // chosen, as the message's first byte on it would.
    if (copy == Copy::kUndecided && chooseConsole != nullptr) chooseConsole();
    std::lock_guard<std::mutex> lock(mutex);
    if (ending == Ending::kNone) ending = noted;
    if (noted != Ending::kHalt || messageLine.empty()) return;
    StartIfDue();
    haltMessage += messageLine + "\n";
    std::string text = LogTextOf(messageLine);
    sessionLog->Write(SessionLog::Severity::kError, text);
    // The console shows the message: a copy of the console carries it, unless the caller's
    // line has stopped that copy.
    if (copy == Copy::kHeadless && !headless->CopiesConsole()) WriteNow(text + "\n");
}

void LogEndingSignal(int signal) {
    std::lock_guard<std::mutex> lock(mutex);
    if (endingSignal == 0) endingSignal = signal;
}

void LogStartWhenDue() {
    if (sessionLog == nullptr || started || AnnouncedSession() == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex);
    StartIfDue();
}

void LogEnd(int exitCode, const char* words) {
    if (sessionLog == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (ended) return;
    ended = true;
    StartIfDue();
    // A shortage may also come on the way out of a session that ended otherwise.
    if (words != nullptr) {
        sessionLog->Write(SessionLog::Severity::kError, words);
        if (ending == Ending::kNone) {
            ending = Ending::kHalt;
            haltMessage = std::string(words) + "\n";
        }
    }
    std::string how = HowItEnded(ending, endingSignal, haltMessage, exitCode);
    // Off the door's thread (a shortage there) the session is as it was at its start.
    if (started && (!OnMainThread() || ReadSession())) {
        sessionLog->Write(SessionLog::Severity::kInfo, EndLine(facts, how));
    } else {
        sessionLog->Write(SessionLog::Severity::kInfo, EndBeforeSessionLine(how));
    }
}

}  // namespace pc::host
