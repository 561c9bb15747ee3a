// SFDOORS.DAT (BBS type SF).
#include <gtest/gtest.h>

#include "tests/doorlib/session/DropFixtures.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::FirstLines;
using readers::kSfdoorsLines;
using readers::Lines;

TEST(SfdoorsDat, Fields) {
    readers::RunDropCases(
        "SF", "SFDOORS.DAT",
        {
            {"30 lines",
             Lines(kSfdoorsLines),
             {{"UserName", "RON PRICE"},
              {"UserAlias", "RON PRICE"},
              {"BaudRate", "14400"},
              {"ComPort", "1"},
              {"MinutesAllowed", "55"},
              {"AnsiEnabled", "1"},
              {"SecurityLevel", "30"},
              {"ErrorCorrecting", "1"},
              {"NodeNumber", "4"},
              {"UserCity", ""},
              {"UserPhone", ""}},
             ""},
            {"LF alone",
             Lines(kSfdoorsLines, "\n"),
             {{"NodeNumber", "4"}, {"BaudRate", "14400"}},
             ""},
            {"True", Lines(kSfdoorsLines, {{10, "True"}}), {{"AnsiEnabled", "0"}}, ""},
            {"FALSE", Lines(kSfdoorsLines, {{10, "FALSE"}}), {{"AnsiEnabled", "0"}}, ""},
            {"not error-correcting",
             Lines(kSfdoorsLines, {{21, "FALSE"}}),
             {{"ErrorCorrecting", "0"}},
             ""},
            {"local session",
             Lines(kSfdoorsLines, {{5, "0"}, {6, "0"}}),
             {{"BaudRate", "0"}, {"ComPort", "0"}},
             ""},
            {"port taken as it stands", Lines(kSfdoorsLines, {{6, "7"}}), {{"ComPort", "7"}}, ""},
            {"23 lines", Lines(FirstLines(kSfdoorsLines, 23)), {{"NodeNumber", "0"}}, ""},
            {"minutes not a number",
             Lines(kSfdoorsLines, {{7, "55m"}}),
             {{"ComPort", "1"}},
             "\xFE ERROR reading from file: C:\\NODE1\\SFDOORS.DAT!"},
        });
}

}  // namespace
