// CALLINFO.BBS (BBS type WC).
#include <gtest/gtest.h>

#include "tests/doorlib/session/DropFixtures.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::FirstLines;
using readers::kCallinfoLines;
using readers::Lines;

TEST(CallinfoBbs, Fields) {
    readers::RunDropCases(
        "WC", "CALLINFO.BBS",
        {
            {"40 lines",
             Lines(kCallinfoLines),
             {{"UserName", "MARY JONES"},
              {"UserAlias", "MARY JONES"},
              {"BaudRate", "9600"},
              {"UserCity", "DENVER, CO"},
              {"SecurityLevel", "20"},
              {"MinutesAllowed", "60"},
              {"AnsiEnabled", "1"},
              {"UserPhone", "303-555-0175"},
              {"ComPort", "2"},
              {"ErrorCorrecting", "1"},
              {"NodeNumber", "2"}},
             ""},
            {"LF alone",
             Lines(kCallinfoLines, "\n"),
             {{"UserPhone", "303-555-0175"}, {"ComPort", "2"}, {"NodeNumber", "2"}},
             ""},
            {"MONO", Lines(kCallinfoLines, {{6, "MONO"}}), {{"AnsiEnabled", "0"}}, ""},
            {"Color", Lines(kCallinfoLines, {{6, "Color"}}), {{"AnsiEnabled", "0"}}, ""},
            {"normal connection",
             Lines(kCallinfoLines, {{33, "Normal Connection"}}),
             {{"ErrorCorrecting", "0"}},
             ""},
            {"normal connection in capitals",
             Lines(kCallinfoLines, {{33, "NORMAL CONNECTION"}}),
             {{"ErrorCorrecting", "1"}},
             ""},
            {"30 lines",
             Lines(FirstLines(kCallinfoLines, 30)),
             {{"ComPort", "2"}, {"ErrorCorrecting", "1"}, {"NodeNumber", "0"}},
             ""},
            {"security not a number",
             Lines(kCallinfoLines, {{4, "twenty"}}),
             {{"UserName", "MARY JONES"}},
             "\xFE ERROR reading from file: C:\\NODE1\\CALLINFO.BBS!"},
        });
}

TEST(CallinfoBbs, BaudCodes) {
    struct Code {
        const char* line;
        const char* rate;
    };
    const std::vector<Code> codes = {
        {"0", "2400"},  {"1", "300"},    {"2", "1200"},   {"3", "9600"},    {"4", "19200"},
        {"5", "0"},     {"6", "38400"},  {"7", "115200"}, {"8", "0"},       {"-1", "0"},
        {"1 ", "2400"}, {" 4", "19200"}, {"", "2400"},    {"FAST", "2400"}, {"$3", "9600"},
    };
    std::vector<readers::DropCase> cases;
    for (const Code& c : codes) {
        cases.push_back({c.line, Lines(kCallinfoLines, {{2, c.line}}), {{"BaudRate", c.rate}}, ""});
    }
    readers::RunDropCases("WC", "CALLINFO.BBS", cases);
}

}  // namespace
