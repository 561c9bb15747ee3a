// DORINFO1.DEF (BBS type RBBS).
#include <gtest/gtest.h>

#include "tests/doorlib/session/DropFixtures.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::FirstLines;
using readers::kDorinfoLines;
using readers::Lines;

TEST(DorinfoDef, Fields) {
    const std::string longFirst(250, 'F');
    readers::RunDropCases(
        "RBBS", "DORINFO1.DEF",
        {
            {"13 lines",
             Lines(kDorinfoLines),
             {{"ComPort", "1"},
              {"BaudRate", "2400"},
              {"UserName", "JOHN SMITH"},
              {"UserAlias", "JOHN SMITH"},
              {"UserCity", "AUSTIN, TX"},
              {"AnsiEnabled", "1"},
              {"SecurityLevel", "30"},
              {"MinutesAllowed", "45"},
              {"NodeNumber", "1"},
              {"UserPhone", ""},
              {"ErrorCorrecting", "0"}},
             ""},
            {"LF alone",
             Lines(kDorinfoLines, "\n"),
             {{"BaudRate", "2400"}, {"UserName", "JOHN SMITH"}, {"MinutesAllowed", "45"}},
             ""},
            {"COM0 keeps the rate",
             Lines(kDorinfoLines, {{4, "COM0"}}),
             {{"ComPort", "0"}, {"BaudRate", "2400"}},
             ""},
            {"plain rate", Lines(kDorinfoLines, {{5, "38400"}}), {{"BaudRate", "38400"}}, ""},
            {"empty last name",
             Lines(kDorinfoLines, {{8, ""}}),
             {{"UserName", "JOHN "}, {"UserAlias", "JOHN "}},
             ""},
            {"joined name cut at 255",
             Lines(kDorinfoLines, {{7, longFirst}, {8, "SMITHSON"}}),
             {{"UserName", longFirst + " SMIT"}},
             ""},
            {"graphics 0", Lines(kDorinfoLines, {{10, "0"}}), {{"AnsiEnabled", "0"}}, ""},
            {"graphics 1 with a blank",
             Lines(kDorinfoLines, {{10, "1 "}}),
             {{"AnsiEnabled", "0"}},
             ""},
            {"12 lines, no line end",
             Lines(FirstLines(kDorinfoLines, 11)) + "45",
             {{"MinutesAllowed", "45"}},
             ""},
            {"only 6 lines",
             Lines(FirstLines(kDorinfoLines, 6)),
             {{"UserName", " "}, {"AnsiEnabled", "0"}, {"MinutesAllowed", "0"}},
             ""},
            {"rate line BAUD",
             Lines(kDorinfoLines, {{5, "BAUD 2400"}}),
             {{"ComPort", "1"}},
             "\xFE ERROR reading from file: C:\\NODE1\\DORINFO1.DEF"},
        });
}

}  // namespace
