// The host's account of a run in the session log (SessionLog.h), for a program that keeps
// one (beckon): a line when the session is up, every halt's message as the console showed
// it, what the host knows beside it (the Linux path a missing file was looked for at, why a
// file could not be read, a warning), and a line when the run ends, with how it ended.
//
// The sysop's copy on standard error: only when that is a terminal and not a caller's (the
// console choice says so), and only while no sysop screen holds it: headless, beside the
// console's own copy (HeadlessDisplay), which carries the messages themselves; and the
// warnings of the console's set-up. A sysop screen shows the messages, and what it leaves
// on the terminal at the end stays as it is. Nothing of it ever reaches a caller.
#pragma once

#include <string>

#include "platform/Backends.h"
#include "platform/Ending.h"
#include "platform/host/log/LogSetting.h"
#include "platform/host/log/SessionLog.h"

namespace pc::host {

class HeadlessDisplay;

// Starts the log, before anything is written to it. ident: the log's name for the program
// (syslog's ident); program: the name the sysop's copy starts with; nodeGiven: the node the
// command line names, or -1; lineOfPort: the setting of a port's line (0-3).
void StartHostLog(const LogSetting& setting, const std::string& ident, const std::string& program,
                  int nodeGiven, std::string (*lineOfPort)(int portIndex));
bool HostLogKept();
// How the console is chosen now if it was not yet (a halt's message needs to know whether
// the console's copy carries it).
void SetHostLogConsoleChoice(void (*choose)());

// Where the sysop's copy goes, as the console choice decides it: straight to standard
// error while the console is being set up (copy), then nowhere once a sysop screen is up,
// or through the headless console's copy.
void CopyLogDuringChoice(bool copy);
void CopyLogUnderScreen();
void CopyLogThroughHeadless(HeadlessDisplay* headless);
// Whether standard error is the sysop's, as far as is known now (a sysop screen's terminal
// too, for what comes below it at the end).
bool StandardErrorIsTheSysops();

// A warning, or a note beside a halt's message: UTF-8, without the program's name and the
// line's end.
void LogWarning(const std::string& text);
void LogNote(const std::string& text);
// A line of the door's own (code page 437), as information.
void LogDoorLine(const std::string& cp437);

// The library's ending and a halt's message lines (HostProcess::NoteEnding); signal: the
// signal that ended the run, for Ending::kSignal.
void LogEnding(Ending ending, const std::string& messageLine);
void LogEndingSignal(int signal);
// At each of the door's waits, on its thread: the start line once the session is up.
void LogStartWhenDue();
// The end line (and the start line, if the session never waited), once; after the
// terminals are given back. words: why the host ended the run itself (a shortage), or
// nullptr.
void LogEnd(int exitCode, const char* words);

}  // namespace pc::host
