// The line reader's rules and the small text helpers every set-up reader shares.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doorlib/session/LineReader.h"
#include "doorlib/session/ReadConfig.h"
#include "platform/sim/Sim.h"
#include "tests/doorlib/session/SessionScenario.h"

namespace {

using namespace std::string_literals;

struct ReadOutcome {
    std::vector<std::string> results;
    bool readError = false;
    bool opened = false;
};

// Runs a script of operations on a file holding contents: T ReadLineText, N
// ReadLineNumber, S SkipLine. Each T and N gives one result.
ReadOutcome ReadScript(const std::string& contents, const std::string& script) {
    sim::Setup setup;
    setup.files["T.TXT"] = contents;
    sim::Result r = sim::Run(setup, [script] {
        static LineReader file;
        if (!file.Open("T.TXT")) return;
        sim::Report("opened", "1");
        int n = 0;
        for (char op : script) {
            std::string name = "r" + std::to_string(n);
            switch (op) {
                case 'T':
                    sim::Report(name, file.ReadLineText().Str());
                    ++n;
                    break;
                case 'N':
                    sim::Report(name, std::to_string(file.ReadLineNumber()));
                    ++n;
                    break;
                case 'S': file.SkipLine(); break;
            }
        }
        file.Close();
        sim::Report("error", file.ReadError() ? "1" : "0");
    });
    EXPECT_TRUE(r.returned) << r.failure;
    ReadOutcome out;
    out.opened = r.Reported("opened");
    out.readError = r.Value("error") == "1";
    for (int i = 0; r.Reported("r" + std::to_string(i)); ++i) {
        out.results.push_back(r.Value("r" + std::to_string(i)));
    }
    return out;
}

struct ScriptCase {
    const char* what;
    std::string contents;
    std::string script;
    std::vector<std::string> results;
    bool readError;
};

TEST(LineReader, LineEndsCutsAndNumbers) {
    const std::string x300(300, 'x');
    const std::vector<ScriptCase> cases = {
        {"CR, CR LF, lone LF, LF CR",
         "a\rb\r\nc\nd\n\re",
         "TTTTTT",
         {"a", "b", "c", "d", "", "e"},
         false},
        {"no line end at the end", "abc", "TT", {"abc", ""}, false},
        {"blanks kept, NUL kept", "  a\0b  \r\nz"s, "TT", {std::string("  a\0b  ", 7), "z"}, false},
        {"Ctrl-Z ends the data, and stays unread",
         "ab\x1A"
         "cd\r\nef",
         "TTSTN",
         {"ab", "", "", "0"},
         false},
        {"Ctrl-Z before any line", "\x1A\r\nGAP\r\n", "TT", {"", ""}, false},
        {"255-character cut, rest of the line skipped",
         x300 + "\r\nnext",
         "TT",
         {std::string(255, 'x'), "next"},
         false},
        {"exactly 255 characters",
         std::string(255, 'y') + "\r\nnext",
         "TT",
         {std::string(255, 'y'), "next"},
         false},
        {"skip over CR LF and lone LF", "1\r\n2\n3\r4", "SSST", {"4"}, false},
        {"number word, rest of the line passed over",
         "2400 BAUD,N,8,1\r\nnext",
         "NT",
         {"2400", "next"},
         false},
        {"number after blanks, tabs and control codes",
         " \t\x01 42\r\n7",
         "NN",
         {"42", "7"},
         false},
        {"blank number line takes the next line",
         "\r\n  \r\n38400\r\nafter",
         "NT",
         {"38400", "after"},
         false},
        {"number at the end of data", "\r\n \r\n", "N", {"0"}, false},
        {"number at Ctrl-Z",
         "  \x1A"
         "42\r\n",
         "N",
         {"0"},
         false},
        {"signs and hex",
         "+5\r\n-7\r\n$1F\r\n$ff\r\n-$10\r\n",
         "NNNNN",
         {"5", "-7", "31", "255", "-16"},
         false},
        {"32-bit limits",
         "2147483647\r\n-2147483648\r\n",
         "NN",
         {"2147483647", "-2147483648"},
         false},
        {"32-character word", std::string(30, '0') + "42\r\nz", "NT", {"42", "z"}, false},
        {"a longer word is cut at 32", std::string(32, '0') + "7\r\nz", "NT", {"0", "z"}, false},
        {"number line with LF only", "19200\n38400\n", "NN", {"19200", "38400"}, false},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReadOutcome out = ReadScript(c.contents, c.script);
        ASSERT_TRUE(out.opened);
        EXPECT_EQ(out.results, c.results);
        EXPECT_EQ(out.readError, c.readError);
    }
}

TEST(LineReader, InvalidNumberSetsAStickyReadError) {
    const std::vector<ScriptCase> cases = {
        {"letters after digits", "12abc\r\nnext\r\n5\r\n", "NTN", {"0", "", "0"}, true},
        {"decimal fraction", "3600.0\r\nnext", "NT", {"0", ""}, true},
        {"sign alone", "-\r\n", "N", {"0"}, true},
        {"dollar alone", "$\r\n", "N", {"0"}, true},
        {"hex digit without dollar", "1F\r\n", "N", {"0"}, true},
        {"too big", "2147483648\r\n", "N", {"0"}, true},
        {"too small", "-2147483649\r\n", "N", {"0"}, true},
        {"hex too big", "$80000000\r\n", "N", {"0"}, true},
        {"byte above 127", "12\xB0\r\n", "N", {"0"}, true},
        {"skip does nothing after the error", "x\r\na\r\nb\r\n", "NST", {"0", ""}, true},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReadOutcome out = ReadScript(c.contents, c.script);
        ASSERT_TRUE(out.opened);
        EXPECT_EQ(out.results, c.results);
        EXPECT_EQ(out.readError, c.readError);
    }
}

TEST(LineReader, HugeFileIsReadOnlyAsFarAsNeeded) {
    // 4 MB on one line: the first 255 bytes are kept and the rest is passed over.
    std::string huge = std::string(4 << 20, 'h') + "\r\nend\r\n" + std::string(1 << 20, 'j');
    ReadOutcome out = ReadScript(huge, "TT");
    EXPECT_EQ(out.results, (std::vector<std::string>{std::string(255, 'h'), "end"}));
    EXPECT_FALSE(out.readError);
}

TEST(LineReader, OpenFailsForMissingFileAndDirectory) {
    sim::Setup setup;
    setup.files["SUB/X.TXT"] = "x";
    sim::Result r = sim::Run(setup, [] {
        static LineReader file;
        sim::Report("missing", file.Open("NOPE.TXT") ? "opened" : "failed");
        sim::Report("directory", file.Open("SUB") ? "opened" : "failed");
        sim::Report("lower case", file.Open("sub\\x.txt") ? "opened" : "failed");
        file.Close();
    });
    EXPECT_EQ(r.Value("missing"), "failed");
    EXPECT_EQ(r.Value("directory"), "failed");
    EXPECT_EQ(r.Value("lower case"), "opened");
}

TEST(FileExists, NeedsANameAndAFileThatOpens) {
    sim::Setup setup;
    setup.files["DOOR.SYS"] = "x";
    setup.files["DIR/INNER"] = "x";
    sim::Result r = sim::Run(setup, [] {
        sim::Report("file", FileExists("DOOR.SYS") ? "1" : "0");
        sim::Report("other case", FileExists("door.sys") ? "1" : "0");
        sim::Report("missing", FileExists("CHAIN.TXT") ? "1" : "0");
        sim::Report("empty name", FileExists("") ? "1" : "0");
        sim::Report("directory", FileExists("DIR") ? "1" : "0");
    });
    EXPECT_EQ(r.Value("file"), "1");
    EXPECT_EQ(r.Value("other case"), "1");
    EXPECT_EQ(r.Value("missing"), "0");
    EXPECT_EQ(r.Value("empty name"), "0");
    EXPECT_EQ(r.Value("directory"), "0");
}

TEST(TextHelpers, UpperCaseTouchesOnlyAsciiLetters) {
    EXPECT_EQ(UpperCase("Gap tribbs 09 /l"), Text("GAP TRIBBS 09 /L"));
    EXPECT_EQ(UpperCase("az{`@\x84\x94\xE1"), Text("AZ{`@\x84\x94\xE1"));
    EXPECT_EQ(UpperCase(Text(std::string(255, 'q'))).Str(), std::string(255, 'Q'));
}

TEST(TextHelpers, TrimBlanksRemovesOnlyBlanksAtTheEnds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  JOHN SMITH   ", "JOHN SMITH"},
        {"     ", ""},
        {"", ""},
        {"\tTAB\t", "\tTAB\t"},
        {" \0x\0 "s, "\0x\0"s},
        {"a", "a"},
    };
    for (const auto& [in, out] : cases) {
        Text t(in);
        TrimBlanks(t);
        EXPECT_EQ(t.Str(), out) << "[" << in << "]";
    }
}

TEST(TextHelpers, TextToNumberConvertsTheWholeText) {
    struct Case {
        std::string text;
        bool ok;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"2400", true, 2400},
        {"  2400", true, 2400},
        {"2400 ", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-1", true, -1},
        {"+15", true, 15},
        {"$F", true, 15},
        {"$7FFFFFFF", true, 2147483647},
        {"-$80000000", true, INT32_MIN},
        {"1 ", false, 0},
        {"1,2", false, 0},
        {"\t5", false, 0},
        {"0x10", false, 0},
        {"Local", false, 0},
        {"99999999999", false, 0},
        {"00000000000000000000000000000000000001", true, 1},
    };
    for (const Case& c : cases) {
        int32_t value = 12345;
        EXPECT_EQ(TextToNumber(Text(c.text), &value), c.ok) << "[" << c.text << "]";
        EXPECT_EQ(value, c.value) << "[" << c.text << "]";
    }
}

}  // namespace
