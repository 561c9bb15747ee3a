// The words of the session log's own lines, from what the host knows of the session:
//   start: "Robin Hill" on stdio in "- SF Beckon -"
//   end: "Robin Hill" on stdio in "- SF Beckon -" after 2 minutes: carrier lost
//   end before the session: halt: ■ ERROR: Unable to open file 'BECKON.CFG'!
#pragma once

#include <string>

#include "platform/Ending.h"
#include "platform/SessionSummary.h"

namespace pc::host {

struct SessionFacts {
    std::string caller;  // UTF-8
    std::string line;    // the line's setting ("stdio", "fd:3", "/dev/ttyS0"), or "local"
    std::string title;   // UTF-8
    int minutes = 0;     // on line so far
};

// The facts of an announced session; lineOfPort gives the setting of port 1-4.
SessionFacts FactsOf(const SessionSummary& summary, int nowSeconds,
                     std::string (*lineOfPort)(int portIndex));

// Code page 437 as UTF-8 for a log: every byte its glyph, the bell left out.
std::string LogTextOf(const std::string& cp437);

// How the run ended: "key", "signal SIGTERM", "halt: MESSAGE" (the message's lines, cp437,
// each ended by "\n", joined by a blank), with ", exit code N" after an exit code that is
// not 0; or "exit code N" alone when nothing was said.
std::string HowItEnded(Ending ending, int signal, const std::string& haltMessage, int exitCode);

std::string StartLine(const SessionFacts& facts);
std::string EndLine(const SessionFacts& facts, const std::string& how);
// A run that halted before its session was up.
std::string EndBeforeSessionLine(const std::string& how);

// "SIGTERM", "SIGRTMIN+3", or the number.
std::string SignalName(int signal);

}  // namespace pc::host
