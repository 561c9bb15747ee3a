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
            // As one BBS writes the line: blanks, then seconds with two decimals.
            {"seconds    15225.00",
             Lines(kChainLines, {{16, "   15225.00"}}),
             {{"MinutesAllowed", "253"}, {"BaudRate", "38400"}, {"ComPort", "1"}},
             ""},
        });
}

// Only the seconds may carry a fraction, and only as digits, a dot and digits; the whole
// part is what counts.
TEST(ChainTxt, SecondsWithAFraction) {
    struct Seconds {
        const char* line;
        const char* minutes;  // nullptr: the read error
    };
    const std::vector<Seconds> table = {
        {"3600.0", "60"},
        {"15225.5", "253"},
        {"3599.999", "59"},
        {"-119.9", "-1"},
        {"+7200.00", "120"},
        {"0.5", "0"},
        {"15225.00 seconds", "253"},
        {"2147483647.99", "8738"},
        // Cut at 32 characters like any number word, which leaves a valid fraction.
        {"15225.0000000000000000000000000000000000000000", "253"},
        {"15225.", nullptr},
        {".5", nullptr},
        {"-.5", nullptr},
        {"15225.x", nullptr},
        {"15225.5x", nullptr},
        {"1.2.3", nullptr},
        {"15225,00", nullptr},
        {"$3B79.00", nullptr},
        {"1e4.0", nullptr},
        {"2147483648.0", nullptr},
    };
    std::vector<readers::DropCase> cases;
    for (const Seconds& s : table) {
        if (s.minutes != nullptr) {
            cases.push_back(
                {s.line, Lines(kChainLines, {{16, s.line}}), {{"MinutesAllowed", s.minutes}}, ""});
        } else {
            cases.push_back({s.line, Lines(kChainLines, {{16, s.line}}), {}, kReadError});
        }
    }
    // The other number lines stay whole numbers.
    cases.push_back({"security 90.0", Lines(kChainLines, {{11, "90.0"}}), {}, kReadError});
    cases.push_back({"rate 38400.00", Lines(kChainLines, {{20, "38400.00"}}), {}, kReadError});
    cases.push_back({"port 1.0", Lines(kChainLines, {{21, "1.0"}}), {}, kReadError});
    readers::RunDropCases("WWIV", "CHAIN.TXT", cases);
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
