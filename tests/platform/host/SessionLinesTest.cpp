// The session log's own lines: who was on which line in which door, for how long, and how
// the run ended.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/host/log/SessionLines.h"

namespace {

using pc::Ending;
using pc::host::HowItEnded;

// Checks the wording of the session log's lines without writing a log or reading a clock. An
// ending goes through HowItEnded to become a reason; a SessionSummary goes through FactsOf, whose
// facts StartLine and EndLine put into words. LineOf is the callback by which FactsOf names a
// line; its index counts from 0, so comPort 1 reads as stdio and comPort 2 as /dev/ttyS1.
std::string LineOf(int portIndex) {
    return portIndex == 0 ? "stdio" : "/dev/ttyS" + std::to_string(portIndex);
}

TEST(SessionLines, HowEachEndingReads) {
    const struct {
        Ending ending;
        // Zero except in the kSignal rows. SIGRTMIN is a run-time value in glibc, so a real-time
        // signal is named by its distance from it.
        int signal;
        std::string message;  // cp437 lines, each ended by "\n"
        // Zero adds nothing to the reason; 4 after a halt adds ", exit code 4", and 3 with no
        // ending or message is the whole reason.
        int exitCode;
        std::string how;
    } cases[] = {
        {Ending::kKey, 0, "", 0, "key"},
        {Ending::kCarrierLost, 0, "", 0, "carrier lost"},
        {Ending::kInactivity, 0, "", 0, "inactivity"},
        {Ending::kTimeUsedUp, 0, "", 0, "time used up"},
        {Ending::kSysopKey, 0, "", 0, "F9"},
        {Ending::kSignal, SIGTERM, "", 0, "signal SIGTERM"},
        {Ending::kSignal, SIGHUP, "", 0, "signal SIGHUP"},
        {Ending::kSignal, SIGRTMIN + 2, "", 0, "signal SIGRTMIN+2"},
        {Ending::kHalt, 0, "\xFE ERROR: Invalid Nonstandard IRQ!\n", 0,
         "halt: \u25A0 ERROR: Invalid Nonstandard IRQ!"},
        // The door's own two-line message, its second line indented.
        {Ending::kHalt, 0,
         "ERROR 2 : SFNODE.DAT FILE NOT FOUND!\n        : I NEED THIS FILE IN ORDER TO RUN...\n", 0,
         "halt: ERROR 2 : SFNODE.DAT FILE NOT FOUND! : I NEED THIS FILE IN ORDER TO RUN..."},
        // A control byte in a name typed into a message is a glyph, the bell nothing.
        {Ending::kHalt, 0, "\xFE ERROR: Unable to open file '\x1B[2J\a'!\n", 0,
         "halt: \u25A0 ERROR: Unable to open file '\u2190[2J'!"},
        {Ending::kHalt, 0, "too many open files: the system's table of open files is full\n", 4,
         "halt: too many open files: the system's table of open files is full, exit code 4"},
        {Ending::kNone, 0, "", 3, "exit code 3"},
        {Ending::kNone, 0, "", 0, "no reason given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        EXPECT_EQ(HowItEnded(c.ending, c.signal, c.message, c.exitCode), c.how);
    }
}

TEST(SessionLines, StartAndEndNameTheCallerTheLineAndTheDoor) {
    pc::SessionSummary remote;
    remote.node = 3;
    remote.userName = "ROBIN H\x8ELL";  // code page 437 Ä
    remote.doorTitle = "- SF Beckon -";
    remote.startSeconds = 10 * 3600;
    remote.comPort = 1;
    remote.baudRate = 38400;
    // 179 seconds are 2 minutes 59 seconds, and the end line says 2 minutes: a part minute is
    // dropped.
    pc::host::SessionFacts facts = pc::host::FactsOf(remote, 10 * 3600 + 179, LineOf);
    EXPECT_EQ(pc::host::StartLine(facts),
              "start: \"ROBIN H\u00C4LL\" on stdio in \"- SF Beckon -\"");
    EXPECT_EQ(pc::host::EndLine(facts, "key"),
              "end: \"ROBIN H\u00C4LL\" on stdio in \"- SF Beckon -\" after 2 minutes: key");
    EXPECT_EQ(pc::host::EndBeforeSessionLine("halt: x"), "end before the session: halt: x");

    // A line is named only when port and rate are both usable, else it is "local". LineOf would
    // name even port 5, so FactsOf has to turn that down itself.
    const struct {
        int16_t port;
        int32_t rate;
        // Seconds since midnight, so now can be below start: from 86000 to 400 is 400 seconds up
        // to midnight and 400 after, 800 in all, or 13 whole minutes.
        int start, now;
        std::string line;
        int minutes;
    } cases[] = {
        {2, 2400, 100, 160, "/dev/ttyS1", 1}, {0, 38400, 100, 100, "local", 0},  // no port
        {1, 0, 100, 100, "local", 0},                                            // no rate
        {5, 2400, 100, 100, "local", 0},                                         // no such port
        {1, 2400, 86000, 400, "stdio", 13},                                      // past midnight
    };
    for (const auto& c : cases) {
        pc::SessionSummary s;
        s.comPort = c.port;
        s.baudRate = c.rate;
        s.startSeconds = c.start;
        pc::host::SessionFacts f = pc::host::FactsOf(s, c.now, LineOf);
        EXPECT_EQ(f.line, c.line) << c.port << " " << c.rate;
        EXPECT_EQ(f.minutes, c.minutes) << c.start << " " << c.now;
    }
}

}  // namespace
