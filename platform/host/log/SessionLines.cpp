// The session log's start and end lines.
#include "platform/host/log/SessionLines.h"

#include <signal.h>

#include "platform/host/codec/Cp437.h"

namespace pc::host {

namespace {

// Builds the log's wording and keeps no state between calls: FactsOf turns a session summary into
// SessionFacts, which StartLine and EndLine put into words. HowItEnded works apart from the facts,
// from the ending, signal, halt message and exit code; its result is handed to EndLine, or to
// EndBeforeSessionLine when there is no session to describe. Code page 437 text passes through
// LogTextOf on its way in.
constexpr int kSecondsPerDay = 24 * 3600;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Who(const SessionFacts& facts) {
    return Quoted(facts.caller) + " on " + facts.line + " in " + Quoted(facts.title);
}

struct SignalWord {
    int number;
    const char* name;
};

constexpr SignalWord kSignals[] = {
    {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGTERM, "SIGTERM"},
    {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGVTALRM, "SIGVTALRM"},
    {SIGPROF, "SIGPROF"},     {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}, {SIGPWR, "SIGPWR"},
    {SIGSTKFLT, "SIGSTKFLT"}, {SIGIO, "SIGIO"},
};

}  // namespace

SessionFacts FactsOf(const SessionSummary& summary, int nowSeconds,
                     std::string (*lineOfPort)(int portIndex)) {
    SessionFacts facts;
    facts.caller = LogTextOf(summary.userName.Str());
    facts.title = LogTextOf(summary.doorTitle.Str());
    // The summary counts ports from 1 and lineOfPort from 0, so port 1 asks for index 0. A port
    // outside 1-4 or a baud rate of 0 means local, and lineOfPort is not called.
    bool remote = summary.comPort >= 1 && summary.comPort <= 4 && summary.baudRate != 0;
    facts.line = remote ? lineOfPort(summary.comPort - 1) : "local";
    // One midnight may pass, as the session's own clock allows.
    int seconds =
        ((nowSeconds - summary.startSeconds) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
    // A start at 86340 seconds and a now of 60 differ by -86280, which the wrap above turns into
    // 120, so 2 minutes; a part of a minute is dropped.
    facts.minutes = seconds / 60;
    return facts;
}

std::string LogTextOf(const std::string& cp437) {
    std::string out;
    for (char c : cp437) {
        if (c != '\a') AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
    }
    return out;
}

std::string HowItEnded(Ending ending, int signal, const std::string& haltMessage, int exitCode) {
    std::string words;
    switch (ending) {
        case Ending::kNone:
            // Returns at once, or the exit code would be appended a second time below.
            return exitCode != 0 ? "exit code " + std::to_string(exitCode) : "no reason given";
        case Ending::kSignal: words = "signal " + SignalName(signal); break;
        case Ending::kHalt: {
            // The lines of the message in one, without the indent of the lines after the
            // first.
            words = "halt";
            // The colon goes before the first line that has text, a blank before each later one:
            // "A\n  B\n" gives "halt: A B". Lines of blanks alone add nothing.
            const char* separator = ": ";
            size_t start = 0;
            while (start < haltMessage.size()) {
                size_t end = haltMessage.find('\n', start);
                if (end == std::string::npos) end = haltMessage.size();
                std::string line = haltMessage.substr(start, end - start);
                size_t first = line.find_first_not_of(' ');
                if (first != std::string::npos) {
                    words += separator + LogTextOf(line.substr(first));
                    separator = " ";
                }
                start = end + 1;
            }
            break;
        }
        default: words = EndingWords(ending); break;
    }
    if (exitCode != 0) words += ", exit code " + std::to_string(exitCode);
    return words;
}

std::string StartLine(const SessionFacts& facts) {
    return "start: " + Who(facts);
}

std::string EndLine(const SessionFacts& facts, const std::string& how) {
    return "end: " + Who(facts) + " after " + std::to_string(facts.minutes) +
           (facts.minutes == 1 ? " minute: " : " minutes: ") + how;
}

std::string EndBeforeSessionLine(const std::string& how) {
    return "end before the session: " + how;
}

std::string SignalName(int signal) {
    for (const SignalWord& s : kSignals) {
        if (s.number == signal) return s.name;
    }
    // The real-time range is tested here because glibc settles SIGRTMIN at run time, so it cannot
    // stand in the constexpr table.
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
        return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    }
    return std::to_string(signal);
}

}  // namespace pc::host
