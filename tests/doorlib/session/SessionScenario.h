// Scenarios for the set-up readers: a configuration file and a drop file on the simulated
// PC, ReadConfig run in a fresh child, and the session fields it left reported back, also
// when it halted.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Dos.h"
#include "platform/sim/Sim.h"

namespace readers {

// What the local console shows for a message of HaltWithMessage.
inline std::string Message(const std::string& text) {
    return "\a\a" + text + "\r\n";
}

// Lines joined, each ended by eol.
inline std::string Lines(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
    std::string out;
    for (const std::string& line : lines) out += line + eol;
    return out;
}

// A file of lines with some of them (numbered from 1) replaced.
inline std::string Lines(std::vector<std::string> lines,
                         std::initializer_list<std::pair<int, std::string>> changes,
                         const std::string& eol = "\r\n") {
    for (const auto& [number, text] : changes) {
        if (static_cast<int>(lines.size()) < number) lines.resize(static_cast<size_t>(number));
        lines[static_cast<size_t>(number - 1)] = text;
    }
    return Lines(lines, eol);
}

// The first n lines only.
inline std::vector<std::string> FirstLines(std::vector<std::string> lines, size_t n) {
    lines.resize(n);
    return lines;
}

inline void ReportSession() {
    auto text = [](const char* name, const Text& t) { sim::Report(name, t.Str()); };
    auto number = [](const char* name, int32_t v) { sim::Report(name, std::to_string(v)); };
    text("UserName", SessionInfo.UserName);
    text("UserAlias", SessionInfo.UserAlias);
    text("UserCity", SessionInfo.UserCity);
    text("UserPhone", SessionInfo.UserPhone);
    number("AnsiEnabled", SessionInfo.AnsiEnabled);
    number("SecurityLevel", SessionInfo.SecurityLevel);
    number("BaudRate", SessionInfo.BaudRate);
    number("MinutesAllowed", SessionInfo.MinutesAllowed);
    number("ErrorCorrecting", SessionInfo.ErrorCorrecting);
    number("NodeNumber", SessionInfo.NodeNumber);
    number("ComPort", SessionInfo.ComPort);
    text("DropPath", SessionInfo.DropPath);
    text("ConfigLine3", SessionInfo.ConfigLine3);
    text("ConfigLine4", SessionInfo.ConfigLine4);
    number("LockedBaud", SessionInfo.LockedBaud);
}

// Runs ReadConfig (after before, when given); the fields are reported on the way out,
// whether it returned or halted.
inline sim::Result ReadSession(const sim::Setup& setup,
                               const std::function<void()>& before = nullptr) {
    return sim::Run(setup, [before] {
        if (before) before();
        pc::DosSetExitHandler(ReportSession);
        ReadConfig();
        pc::DosSetExitHandler(nullptr);
        ReportSession();
    });
}

// A normal start with the drop file in folder NODE1 (given as C:\NODE1, no backslash).
inline sim::Setup DropSetup(const std::string& keyword, const std::string& name,
                            const std::string& contents) {
    sim::Setup setup;
    setup.args = {"BECKON.CFG"};
    setup.files["BECKON.CFG"] = Lines({keyword, "C:\\NODE1", "", "", "0"});
    setup.files["NODE1/" + name] = contents;
    return setup;
}

using Fields = std::map<std::string, std::string>;

// Every listed field has the value given.
inline void ExpectFields(const sim::Result& r, const Fields& expected) {
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(r.Reported(name)) << name << " was not reported";
        EXPECT_EQ(r.Value(name), value) << name;
    }
}

// The run returned from ReadConfig without a word on the console.
inline void ExpectQuietReturn(const sim::Result& r) {
    EXPECT_TRUE(r.returned) << r.failure;
    EXPECT_FALSE(r.halted);
    EXPECT_EQ(r.console, "");
}

// The run halted with exit code 0 after exactly this message, and said the message was
// why.
inline void ExpectHalt(const sim::Result& r, const std::string& text) {
    EXPECT_TRUE(r.halted) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.console, Message(text));
    EXPECT_EQ(r.ending, "halt");
    EXPECT_EQ(r.haltMessage, text + "\n");
}

// One drop file and what reading it must give: the fields, and either a quiet return
// (message empty) or a halt with the message.
struct DropCase {
    const char* what;
    std::string contents;
    Fields fields;
    std::string message;
};

inline void RunDropCases(const std::string& keyword, const std::string& fileName,
                         const std::vector<DropCase>& cases) {
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = ReadSession(DropSetup(keyword, fileName, c.contents));
        if (c.message.empty()) {
            ExpectQuietReturn(r);
        } else {
            ExpectHalt(r, c.message);
        }
        ExpectFields(r, c.fields);
    }
}

}  // namespace readers
