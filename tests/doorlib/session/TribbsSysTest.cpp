// TRIBBS.SYS (BBS type TRIBBS).
#include <gtest/gtest.h>

#include "tests/doorlib/session/DropFixtures.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::FirstLines;
using readers::kTribbsLines;
using readers::Lines;

TEST(TribbsSys, Fields) {
    readers::RunDropCases(
        "TRIBBS", "TRIBBS.SYS",
        {
            {"19 lines",
             Lines(kTribbsLines),
             {{"UserName", "KIM PARK"},
              {"SecurityLevel", "25"},
              {"AnsiEnabled", "1"},
              {"MinutesAllowed", "40"},
              {"NodeNumber", "2"},
              {"ComPort", "1"},
              {"BaudRate", "28800"},
              {"ErrorCorrecting", "1"},
              {"UserAlias", "Kimmy"},
              {"UserCity", ""},
              {"UserPhone", ""}},
             ""},
            {"LF alone",
             Lines(kTribbsLines, "\n"),
             {{"UserAlias", "Kimmy"}, {"BaudRate", "28800"}},
             ""},
            {"y", Lines(kTribbsLines, {{6, "y"}}), {{"AnsiEnabled", "0"}}, ""},
            {"N", Lines(kTribbsLines, {{6, "N"}}), {{"AnsiEnabled", "0"}}, ""},
            {"not error-correcting",
             Lines(kTribbsLines, {{16, "N"}}),
             {{"ErrorCorrecting", "0"}},
             ""},
            {"empty alias stays empty", Lines(kTribbsLines, {{19, ""}}), {{"UserAlias", ""}}, ""},
            {"node not a number",
             Lines(kTribbsLines, {{11, "two"}}),
             {{"MinutesAllowed", "40"}},
             "\xFE ERROR reading from file: C:\\NODE1\\TRIBBS.SYS!"},
        });
}

// The existence test asks for tribbs.sys and the open for TRIBBS.SYS: the file is found
// whatever case the BBS wrote its name in.
TEST(TribbsSys, FoundInEitherCase) {
    for (const char* name : {"tribbs.sys", "TRIBBS.SYS", "Tribbs.Sys"}) {
        SCOPED_TRACE(name);
        sim::Result r =
            readers::ReadSession(readers::DropSetup("TRIBBS", name, Lines(kTribbsLines)));
        readers::ExpectQuietReturn(r);
        readers::ExpectFields(r, {{"UserName", "KIM PARK"}});
    }
}

}  // namespace
