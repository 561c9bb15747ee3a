// DOOR.SYS (BBS type GAP).
#include <gtest/gtest.h>

#include "tests/doorlib/session/DropFixtures.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::DropCase;
using readers::FirstLines;
using readers::kDoorSysLines;
using readers::Lines;

const std::string kReadError = "\xFE ERROR: Could not read from file: C:\\NODE1\\DOOR.SYS";

TEST(DoorSys, FieldsOfAFullFile) {
    readers::RunDropCases("GAP", "DOOR.SYS",
                          {
                              {"52 lines, CR LF",
                               Lines(kDoorSysLines),
                               {{"ComPort", "2"},
                                {"BaudRate", "19200"},
                                {"NodeNumber", "3"},
                                {"UserName", "ALICE WALKER"},
                                {"UserCity", "PORTLAND, OR"},
                                {"UserPhone", "503 555-0134"},
                                {"SecurityLevel", "50"},
                                {"MinutesAllowed", "75"},
                                {"AnsiEnabled", "1"},
                                {"UserAlias", "Ali"},
                                {"ErrorCorrecting", "1"}},
                               ""},
                              {"52 lines, LF alone",
                               Lines(kDoorSysLines, "\n"),
                               {{"ComPort", "2"},
                                {"BaudRate", "19200"},
                                {"UserName", "ALICE WALKER"},
                                {"UserAlias", "Ali"},
                                {"ErrorCorrecting", "1"}},
                               ""},
                          });
}

TEST(DoorSys, PortAndRate) {
    readers::RunDropCases(
        "GAP", "DOOR.SYS",
        {
            {"COM1: 2400",
             Lines(kDoorSysLines, {{1, "COM1:"}, {2, "2400"}}),
             {{"ComPort", "1"}, {"BaudRate", "2400"}},
             ""},
            {"COM0: skips line 2 unread",
             Lines(kDoorSysLines, {{1, "COM0:"}, {2, "fast"}}),
             {{"ComPort", "0"}, {"BaudRate", "0"}, {"NodeNumber", "3"}},
             ""},
            {"COM0: 19200",
             Lines(kDoorSysLines, {{1, "COM0:"}, {2, "19200"}}),
             {{"ComPort", "0"}, {"BaudRate", "0"}},
             ""},
            {"LOCAL",
             Lines(kDoorSysLines, {{1, "LOCAL"}}),
             {{"ComPort", "0"}, {"BaudRate", "0"}},
             ""},
            {"line 1 too short", Lines(kDoorSysLines, {{1, "COM"}}), {{"ComPort", "0"}}, ""},
            {"rate above 16 bits",
             Lines(kDoorSysLines, {{2, "115200"}}),
             {{"BaudRate", "115200"}},
             ""},
            {"rate line 38400 BPS",
             Lines(kDoorSysLines, {{2, "38400 BPS"}}),
             {{"BaudRate", "38400"}},
             ""},
        });
}

// The port lines door kits on Unix read as the caller's connection: a session on COM1
// with the rate of line 2, which is read as for any port.
TEST(DoorSys, PortLinesThatNameTheConnection) {
    readers::RunDropCases(
        "GAP", "DOOR.SYS",
        {
            {"COM0:STDIO",
             Lines(kDoorSysLines, {{1, "COM0:STDIO"}}),
             {{"ComPort", "1"}, {"BaudRate", "19200"}, {"PassedLine", "stdio on COM1"}},
             ""},
            {"COM0:STDIO with rate 0 shows 38400",
             Lines(kDoorSysLines, {{1, "COM0:STDIO"}, {2, "0"}}),
             {{"ComPort", "1"}, {"BaudRate", "38400"}},
             ""},
            {"com0:socket7 in lower case",
             Lines(kDoorSysLines, {{1, "com0:socket7"}}),
             {{"ComPort", "1"}, {"PassedLine", "socket 7 on COM1"}},
             ""},
            {"COM0:SOCKET12",
             Lines(kDoorSysLines, {{1, "COM0:SOCKET12"}}),
             {{"PassedLine", "socket 12 on COM1"}},
             ""},
            {"a rate that is no number is the read error",
             Lines(kDoorSysLines, {{1, "COM0:STDIO"}, {2, "fast"}}),
             {},
             kReadError},
        });
    // Lines that only look like the tags are ports as before: COM0, a local session.
    for (const char* line : {"COM0:SOCKET", "COM0:SOCKETX", "COM0:SOCKET-1", "COM0:SOCKET$A",
                             "COM0:STDIO ", "COM0:STDIN", "COM1:STDIO"}) {
        SCOPED_TRACE(line);
        sim::Result r = readers::ReadSession(
            readers::DropSetup("GAP", "DOOR.SYS", Lines(kDoorSysLines, {{1, line}})));
        readers::ExpectQuietReturn(r);
        EXPECT_FALSE(r.Reported("PassedLine"));
        readers::ExpectFields(r, {{"ComPort", line[3] == '1' ? "1" : "0"}});
    }
}

TEST(DoorSys, KeywordsAreExact) {
    readers::RunDropCases(
        "GAP", "DOOR.SYS",
        {
            {"NG", Lines(kDoorSysLines, {{20, "NG"}}), {{"AnsiEnabled", "0"}}, ""},
            {"gr", Lines(kDoorSysLines, {{20, "gr"}}), {{"AnsiEnabled", "0"}}, ""},
            {"Gr", Lines(kDoorSysLines, {{20, "Gr"}}), {{"AnsiEnabled", "0"}}, ""},
            {"GR blank", Lines(kDoorSysLines, {{20, "GR "}}), {{"AnsiEnabled", "0"}}, ""},
            {"line 38 N", Lines(kDoorSysLines, {{38, "N"}}), {{"ErrorCorrecting", "0"}}, ""},
            {"line 38 y", Lines(kDoorSysLines, {{38, "y"}}), {{"ErrorCorrecting", "0"}}, ""},
        });
}

TEST(DoorSys, NumbersKeepTheirLow16Bits) {
    readers::RunDropCases(
        "GAP", "DOOR.SYS",
        {
            {"wrapping values",
             Lines(kDoorSysLines, {{4, "-1"}, {15, "70000"}, {19, "65535"}}),
             {{"NodeNumber", "-1"}, {"SecurityLevel", "4464"}, {"MinutesAllowed", "-1"}},
             ""},
            {"32767 and 32768",
             Lines(kDoorSysLines, {{15, "32767"}, {19, "32768"}}),
             {{"SecurityLevel", "32767"}, {"MinutesAllowed", "-32768"}},
             ""},
        });
}

TEST(DoorSys, ShortFilesAndShiftedLines) {
    readers::RunDropCases(
        "GAP", "DOOR.SYS",
        {
            {"20 lines",
             Lines(FirstLines(kDoorSysLines, 20)),
             {{"UserName", "ALICE WALKER"},
              {"AnsiEnabled", "1"},
              {"UserAlias", ""},
              {"ErrorCorrecting", "0"}},
             ""},
            {"31 lines, no line end at the end",
             Lines(FirstLines(kDoorSysLines, 31))
                 .substr(0, Lines(FirstLines(kDoorSysLines, 31)).size() - 2),
             {{"MinutesAllowed", "75"}, {"UserAlias", ""}},
             ""},
            {"empty file",
             "",
             {{"ComPort", "0"},
              {"BaudRate", "0"},
              {"NodeNumber", "0"},
              {"UserName", ""},
              {"MinutesAllowed", "0"},
              {"AnsiEnabled", "0"}},
             ""},
            {"empty line 15 shifts into line 20",
             Lines(kDoorSysLines, {{15, ""}}),
             {{"SecurityLevel", "112"}},
             kReadError},
            {"line 15 ABC",
             Lines(kDoorSysLines, {{15, "ABC"}}),
             {{"UserName", "ALICE WALKER"}},
             kReadError},
            {"Ctrl-Z after line 12",
             Lines(FirstLines(kDoorSysLines, 12)) + "\x1A" + Lines(kDoorSysLines),
             {{"UserPhone", "503 555-0134"}, {"SecurityLevel", "0"}, {"AnsiEnabled", "0"}},
             ""},
        });
}

}  // namespace
