// CHAIN.TXT (BBS type WWIV).
#include <gtest/gtest.h>

#include "tests/doorlib/session/DropFixtures.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::FirstLines;
using readers::kChainLines;
using readers::Lines;

const std::string kReadError = "\xFE ERROR reading from file: C:\\NODE1\\CHAIN.TXT!";

TEST(ChainTxt, Fields) {
    readers::RunDropCases(
        "WWIV", "CHAIN.TXT",
        {
            {"31 lines",
             Lines(kChainLines),
             {{"UserAlias", "NightHawk"},
              {"UserName", "Dana Ward"},
              {"SecurityLevel", "90"},
              {"AnsiEnabled", "1"},
              {"MinutesAllowed", "45"},
              {"BaudRate", "38400"},
              {"ComPort", "1"},
              {"NodeNumber", "1"},
              {"ErrorCorrecting", "0"},
              {"UserCity", ""},
              {"UserPhone", ""}},
             ""},
            {"LF alone",
             Lines(kChainLines, "\n"),
             {{"UserName", "Dana Ward"}, {"MinutesAllowed", "45"}, {"ComPort", "1"}},
             ""},
            {"ANSI 0", Lines(kChainLines, {{14, "0"}}), {{"AnsiEnabled", "0"}}, ""},
            {"19 lines",
             Lines(FirstLines(kChainLines, 19)),
             {{"BaudRate", "0"}, {"ComPort", "0"}, {"MinutesAllowed", "45"}},
             ""},
            {"seconds 3600.0",
             Lines(kChainLines, {{16, "3600.0"}}),
             {{"SecurityLevel", "90"}},
             kReadError},
        });
}

TEST(ChainTxt, SecondsBecomeWholeMinutes) {
    struct Seconds {
        const char* line;
        const char* minutes;
    };
    const std::vector<Seconds> table = {
        {"3599", "59"},       {"59", "0"},           {"7200", "120"},
        {"40000", "666"},     {"3600", "60"},        {"-119", "-1"},
        {"1966020", "32767"}, {"1966080", "-32768"}, {"2147483647", "8738"},
    };
    std::vector<readers::DropCase> cases;
    for (const Seconds& s : table) {
        cases.push_back(
            {s.line, Lines(kChainLines, {{16, s.line}}), {{"MinutesAllowed", s.minutes}}, ""});
    }
    readers::RunDropCases("WWIV", "CHAIN.TXT", cases);
}

}  // namespace
