// DOOR32.SYS (BBS type DOOR32), and the caller's connection it names.
#include <gtest/gtest.h>

#include "tests/doorlib/session/DropFixtures.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::DropCase;
using readers::FirstLines;
using readers::kDoor32Lines;
using readers::Lines;

const std::string kReadError = "\xFE ERROR reading from file: C:\\NODE1\\DOOR32.SYS!";

TEST(Door32Sys, FieldsOfAFullFile) {
    const readers::Fields fields = {
        {"ComPort", "1"},           {"BaudRate", "38400"},
        {"UserName", "Robin Hill"}, {"UserAlias", "Nightingale"},
        {"SecurityLevel", "30"},    {"MinutesAllowed", "57"},
        {"AnsiEnabled", "1"},       {"NodeNumber", "2"},
        {"UserCity", ""},           {"UserPhone", ""},
        {"ErrorCorrecting", "0"},   {"PassedLine", "socket 7 on COM1"},
    };
    readers::RunDropCases("DOOR32", "DOOR32.SYS",
                          {
                              {"CR LF", Lines(kDoor32Lines), fields, ""},
                              {"LF alone", Lines(kDoor32Lines, "\n"), fields, ""},
                          });
    // The type in any case, the file's name in any case.
    sim::Result r =
        readers::ReadSession(readers::DropSetup("door32", "door32.sys", Lines(kDoor32Lines)));
    readers::ExpectQuietReturn(r);
    readers::ExpectFields(r, fields);
}

// Comm type 0 is local and 1 and 2 a caller on COM1; the handle names the connection.
TEST(Door32Sys, CommTypeAndHandle) {
    readers::RunDropCases(
        "DOOR32", "DOOR32.SYS",
        {
            {"serial on a terminal",
             Lines(kDoor32Lines, {{1, "1"}, {2, "5"}}),
             {{"ComPort", "1"}, {"BaudRate", "38400"}, {"PassedLine", "terminal 5 on COM1"}},
             ""},
            {"serial handle 0 is standard I/O",
             Lines(kDoor32Lines, {{1, "1"}, {2, "0"}}),
             {{"ComPort", "1"}, {"PassedLine", "stdio on COM1"}},
             ""},
            {"telnet on socket 0",
             Lines(kDoor32Lines, {{2, "0"}}),
             {{"ComPort", "1"}, {"PassedLine", "socket 0 on COM1"}},
             ""},
            {"rate 115200 kept",
             Lines(kDoor32Lines, {{3, "115200"}}),
             {{"BaudRate", "115200"}},
             ""},
            {"rate 0 on a passed connection shows 38400",
             Lines(kDoor32Lines, {{3, "0"}}),
             {{"ComPort", "1"}, {"BaudRate", "38400"}},
             ""},
            {"local", Lines(kDoor32Lines, {{1, "0"}}), {{"ComPort", "0"}, {"BaudRate", "0"}}, ""},
            {"unknown type is local",
             Lines(kDoor32Lines, {{1, "3"}}),
             {{"ComPort", "0"}, {"BaudRate", "0"}},
             ""},
        });
    for (const char* type : {"0", "3", "-1"}) {
        SCOPED_TRACE(type);
        sim::Result r = readers::ReadSession(
            readers::DropSetup("DOOR32", "DOOR32.SYS", Lines(kDoor32Lines, {{1, type}})));
        EXPECT_FALSE(r.Reported("PassedLine")) << "a local session passes no connection";
    }
}

// The sysop's line stands: the session stays remote on COM1 with the rate as written.
TEST(Door32Sys, SysopsLineWinsOverTheHandle) {
    for (bool reachesCaller : {false, true}) {
        SCOPED_TRACE(reachesCaller ? "a caller's connection" : "a device");
        sim::Setup setup =
            readers::DropSetup("DOOR32", "DOOR32.SYS", Lines(kDoor32Lines, {{3, "0"}}));
        setup.sysopLine = true;
        setup.lineReachesCaller = reachesCaller;
        sim::Result r = readers::ReadSession(setup);
        readers::ExpectQuietReturn(r);
        readers::ExpectFields(r, {{"PassedLine", "socket 7 not wired"},
                                  {"ComPort", "1"},
                                  {"BaudRate", reachesCaller ? "38400" : "0"}});
    }
}

TEST(Door32Sys, EmulationOneAndUpIsAnsi) {
    std::vector<DropCase> cases;
    for (const auto& [emulation, ansi] : std::vector<std::pair<const char*, const char*>>{
             {"0", "0"}, {"1", "1"}, {"2", "1"}, {"3", "1"}, {"4", "1"}, {"-1", "0"}}) {
        cases.push_back(
            {emulation, Lines(kDoor32Lines, {{10, emulation}}), {{"AnsiEnabled", ansi}}, ""});
    }
    readers::RunDropCases("DOOR32", "DOOR32.SYS", cases);
}

TEST(Door32Sys, NumbersAsTheOtherReadersTakeThem) {
    readers::RunDropCases(
        "DOOR32", "DOOR32.SYS",
        {
            {"minutes keep their low 16 bits",
             Lines(kDoor32Lines, {{9, "65596"}}),
             {{"MinutesAllowed", "60"}},
             ""},
            {"security level of 40000 wraps",
             Lines(kDoor32Lines, {{8, "40000"}}),
             {{"SecurityLevel", "-25536"}},
             ""},
            {"hexadecimal node", Lines(kDoor32Lines, {{11, "$A"}}), {{"NodeNumber", "10"}}, ""},
            {"rate followed by words",
             Lines(kDoor32Lines, {{3, "19200 BPS"}}),
             {{"BaudRate", "19200"}},
             ""},
            {"user record number is not read",
             Lines(kDoor32Lines, {{5, "none"}}),
             {{"UserName", "Robin Hill"}},
             ""},
            {"an empty number line takes the next line's number",
             Lines(kDoor32Lines, {{8, ""}}),
             {{"SecurityLevel", "57"}, {"MinutesAllowed", "1"}, {"AnsiEnabled", "1"}},
             ""},
            {"handle that is no number", Lines(kDoor32Lines, {{2, "sock"}}), {}, kReadError},
            {"emulation that is no number", Lines(kDoor32Lines, {{10, "ANSI"}}), {}, kReadError},
        });
}

TEST(Door32Sys, ShortFilesReadAsFarAsTheyGo) {
    readers::RunDropCases(
        "DOOR32", "DOOR32.SYS",
        {
            {"six lines",
             Lines(FirstLines(kDoor32Lines, 6)),
             {{"UserName", "Robin Hill"},
              {"UserAlias", ""},
              {"MinutesAllowed", "0"},
              {"AnsiEnabled", "0"},
              {"NodeNumber", "0"}},
             ""},
            {"empty file",
             "",
             {{"ComPort", "0"}, {"BaudRate", "0"}, {"UserName", ""}, {"NodeNumber", "0"}},
             ""},
            {"Ctrl-Z after the name",
             Lines(FirstLines(kDoor32Lines, 6)) + "\x1A" + Lines(kDoor32Lines),
             {{"UserName", "Robin Hill"}, {"UserAlias", ""}},
             ""},
        });
}

TEST(Door32Sys, MessagesOfAMissingFile) {
    readers::ExpectHalt(readers::ReadSession(readers::DropSetup("DOOR32", "DOOR.SYS", "")),
                        "\xFE ERROR: C:\\NODE1\\DOOR32.SYS not found!");
    sim::Result r = readers::ReadSession(
        readers::DropSetup("DOOR32", "DOOR32.SYS", Lines(kDoor32Lines, {{8, "high"}})));
    readers::ExpectHalt(r, kReadError);
    EXPECT_FALSE(r.Reported("PassedLine")) << "a file that did not read passes nothing";
}

}  // namespace
