// Drop files as each BBS family writes them, for the reader tests to start from and
// change a line or two of.
#pragma once

#include <string>
#include <vector>

namespace readers {

// DOOR.SYS, all 52 lines.
inline const std::vector<std::string> kDoorSysLines = {
    "COM2:",
    "19200",
    "8",
    "3",
    "19200",
    "Y",
    "N",
    "Y",
    "Y",
    "ALICE WALKER",
    "PORTLAND, OR",
    "503 555-0134",
    "503 555-0199",
    "",
    "50",
    "112",
    "11/14/95",
    "3600",
    "75",
    "GR",
    "23",
    "N",
    "1,2,3,4,5,6,7",
    "7",
    "12/31/99",
    "114",
    "Y",
    "0",
    "0",
    "0",
    "9999",
    "12/22/95",
    "C:\\BBS\\FILES\\",
    "C:\\BBS\\MSGS\\",
    "Pat Sysop",
    "Ali",
    "00:05",
    "Y",
    "Y",
    "Y",
    "14",
    "0",
    "12/22/95",
    "10:32",
    "10:45",
    "32768",
    "0",
    "0",
    "0",
    "Enjoy the board",
    "0",
    "112",
};

// DORINFO1.DEF, all 13 lines.
inline const std::vector<std::string> kDorinfoLines = {
    "NIGHT OWL BBS",
    "PAT",
    "SYSOP",
    "COM1",
    "2400 BAUD,N,8,1",
    "0",
    "JOHN",
    "SMITH",
    "AUSTIN, TX",
    "1",
    "30",
    "45",
    "-1",
};

// CALLINFO.BBS, 40 lines.
inline const std::vector<std::string> kCallinfoLines = {
    "MARY JONES",
    "3",
    "DENVER, CO",
    "20",
    "60",
    "COLOR",
    "",
    "112",
    "5",
    "10:15",
    "10:15",
    "ABCDEFG",
    "0",
    "99",
    "0",
    "0",
    "303-555-0175",
    "12/22/95 10:15",
    "NOVICE",
    "All",
    "01/01/96",
    "23",
    "0",
    "100",
    "0",
    "0",
    "9600",
    "300",
    "COM2",
    "0",
    "0",
    "0",
    "MNP/V42BIS",
    "12/22/95",
    "2",
    "0",
    "0",
    "0",
    "0",
    "C:\\WC\\",
};

// SFDOORS.DAT, 30 lines.
inline const std::vector<std::string> kSfdoorsLines = {
    "17",   "RON PRICE", "",   "RON", "14400", "1",    "55", "36000", "C:\\SF\\", "TRUE",
    "30",   "5",         "12", "3",   "250",   "1024", "0",  "0",     "0",        "FALSE",
    "TRUE", "0",         "0",  "4",   "0",     "0",    "0",  "0",     "0",        "0",
};

// CHAIN.TXT, 31 lines.
inline const std::vector<std::string> kChainLines = {
    "23",
    "NightHawk",
    "Dana Ward",
    "",
    "34",
    "F",
    "120",
    "12/22/95",
    "80",
    "25",
    "90",
    "0",
    "0",
    "1",
    "1",
    "2700",
    "C:\\WWIV\\GFILES\\",
    "C:\\WWIV\\DATA\\",
    "951222.LOG",
    "38400",
    "1",
    "Sky Harbor",
    "Lee Sysop",
    "0",
    "0",
    "0",
    "0",
    "0",
    "0",
    "0",
    "N",
};

// TRIBBS.SYS, all 19 lines.
inline const std::vector<std::string> kTribbsLines = {
    "42",       "KIM PARK", "",  "25",    "N",     "Y", "40", "206-555-0110",  "SEATTLE, WA",
    "04/01/70", "2",        "1", "28800", "38400", "Y", "Y",  "Tri Point BBS", "Dale Sysop",
    "Kimmy",
};

// DOOR32.SYS, all 11 lines: a telnet caller on socket 7 of node 2.
inline const std::vector<std::string> kDoor32Lines = {
    "2",  "7", "38400", "Night Owl BBS v1.2", "41", "Robin Hill", "Nightingale", "30",
    "57", "1", "2",
};

}  // namespace readers
