// DOORLIB_COM1 values, good and malformed, through the one reading of them, the real door
// (its message in the session log) and doorinfo (its standard error): all three refuse the
// same values with the same words, and take the same ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/host/line/LineSetting.h"
#include "tests/e2e/SessionLogFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ChildOptions;
using testsupport::ChildProcess;
using testsupport::TempDir;

constexpr int kWaitMs = 10000;

const std::string kUnable = "\u25A0 ERROR: Unable to open COM1 line '";
const std::string kNotUnderstood =
    "not understood; use a device path, stdio, fd:N, fd:IN,OUT or listen:HOST:PORT, fd:N and "
    "listen: optionally followed by ,telnet";
const std::string kDescriptors = "fd: needs a descriptor number, or two as fd:IN,OUT";
const std::string kListen = "listen: needs HOST:PORT with a port number 0-65535";
const std::string kTelnetOnly = "telnet is spoken only on fd:N and listen:HOST:PORT";
const std::string kNoOption = "a comma with no option after it (only telnet is known)";

// A node whose drop file names COM1, so that both programs reach its line.
void WriteNode(const TempDir& dir) {
    dir.Write("BECKON.CFG", "GAP\r\n.\r\n");
    dir.Write("DOOR.SYS", "COM1:\r\n2400\r\n8\r\n1\r\n\r\nY\r\nY\r\nY\r\nY\r\nJOHN SMITH\r\n");
    dir.Write("SFNODE.DAT", std::string(512, '\0'));
}

ChildOptions Program(const char* program, const TempDir& dir, const std::string& setting) {
    ChildOptions o;
    o.program = program;
    o.args = {"BECKON.CFG"};
    o.cwd = dir.Path();
    o.env["DOORLIB_COM1"] = setting;
    o.unset = {"DOORLIB_CONSOLE", "DOORLIB_COM2", "DOORLIB_COM3", "DOORLIB_COM4",
               "DOORLIB_CALLER_CHARSET"};
    return o;
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome RunDoorinfo(const TempDir& dir, const std::string& setting) {
    TempDir capture;
    capture.Write("out", "");
    capture.Write("err", "");
    ChildOptions o = Program(DOORINFO_BIN, dir, setting);
    const int out = open(capture.File("out").c_str(), O_WRONLY | O_CLOEXEC);
    const int err = open(capture.File("err").c_str(), O_WRONLY | O_CLOEXEC);
    o.stdoutFd = out;
    o.stderrFd = err;
    Outcome run;
    {
        ChildProcess doorinfo(o);
        EXPECT_TRUE(doorinfo.WaitForExit(kWaitMs)) << setting;
        run.status = doorinfo.ExitCode();
    }
    close(out);
    close(err);
    run.out = capture.Read("out");
    run.err = capture.Read("err");
    return run;
}

// The session log of the door's run.
std::string RunDoor(const TempDir& dir, const std::string& setting) {
    e2e::SessionLogFile log(dir);
    std::remove(log.Path().c_str());
    ChildOptions o = Program(BECKON_BIN, dir, setting);
    o.env["DOORLIB_LOG"] = log.Path();
    ChildProcess door(o);
    EXPECT_TRUE(door.WaitForExit(kWaitMs)) << setting;
    EXPECT_EQ(door.Describe(), "exit 0") << setting;
    return log.Joined();
}

TEST(LineSettings, TheReadingTheDoorAndDoorinfoAgree) {
    const struct {
        std::string setting;
        std::string refused;  // the reading's words, "" for a value it takes
        // For a value taken: why the door cannot open it here, with nobody passed; and
        // whether doorinfo finds that too (a device it does not try).
        std::string openFails;
        bool doorinfoTries;
    } cases[] = {
        {"fd:9", "", "Bad file descriptor", true},
        {"fd:9,telnet", "", "Bad file descriptor", true},
        {"fd:8,9", "", "input descriptor 8: Bad file descriptor", true},
        // A comma is part of a path.
        {"/nonexistent/com,1", "", "No such file or directory", false},
        {"", "set but empty (unset it for the default serial port)", "", false},
        {"stdio,telnet", kTelnetOnly, "", false},
        {"stdio,", kNoOption, "", false},
        {"fd:0,1,telnet", kTelnetOnly, "", false},
        {"fd:", kDescriptors, "", false},
        {"fd:-1", kDescriptors, "", false},
        {"fd:3,", kNoOption, "", false},
        {"fd:3,bogus", "unknown option 'bogus' (only telnet is known)", "", false},
        {"fd:3,telnet,telnet", "telnet given twice", "", false},
        {"listen:", kListen, "", false},
        {"listen:host:99999", kListen, "", false},
        {",telnet", kNotUnderstood, "", false},
        {"/dev/ttyS0,telnet", kTelnetOnly, "", false},
        {"COM1", kNotUnderstood, "", false},
    };
    TempDir dir;
    WriteNode(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE("DOORLIB_COM1='" + c.setting + "'");
        EXPECT_EQ(pc::host::ParseLineSetting(c.setting).error, c.refused);

        const std::string reason = c.refused.empty() ? c.openFails : c.refused;
        const std::string message = kUnable + c.setting + "': " + reason;
        const std::string logged = RunDoor(dir, c.setting);
        EXPECT_NE(logged.find(message + "\n"), std::string::npos) << logged;

        Outcome info = RunDoorinfo(dir, c.setting);
        if (!c.refused.empty() || c.doorinfoTries) {
            EXPECT_EQ(info.status, 1);
            EXPECT_EQ(info.err, message + "\n");
            EXPECT_EQ(info.out, "");
        } else {
            EXPECT_EQ(info.status, 0) << info.err;
            EXPECT_NE(info.out.find("\nLine=" + c.setting + "\n"), std::string::npos) << info.out;
        }
    }
}

}  // namespace
