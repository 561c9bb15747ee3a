// DOORLIB_COMn values: which line each builds, which are refused and how the sysop hears
// of a refused one.
#include <gtest/gtest.h>

#include <memory>

#include "doorlib/serial/ComDriver.h"
#include "platform/host/Host.h"
#include "platform/host/line/HostLine.h"
#include "platform/host/line/LineFactory.h"
#include "platform/host/line/LineSocket.h"
#include "platform/host/line/LineStdio.h"
#include "platform/host/line/LineTermios.h"
#include "platform/sim/Sim.h"

namespace {

enum class Kind { kRefused, kDevice, kStdio, kSocket };

Kind KindOf(pc::Line* line) {
    if (line == nullptr) return Kind::kRefused;
    if (dynamic_cast<pc::host::LineTermios*>(line)) return Kind::kDevice;
    if (dynamic_cast<pc::host::LineStdio*>(line)) return Kind::kStdio;
    if (dynamic_cast<pc::host::LineSocket*>(line)) return Kind::kSocket;
    return Kind::kRefused;
}

TEST(CreateLine, BuildsTheLineEachValueNamesAndRefusesTheRest) {
    const std::pair<const char*, Kind> cases[] = {
        {"/dev/ttyS0", Kind::kDevice},
        {"/dev/pts/7", Kind::kDevice},
        {"stdio", Kind::kStdio},
        {"fd:3", Kind::kSocket},
        {"fd:3,telnet", Kind::kSocket},
        {"fd:3,4", Kind::kStdio},
        {"fd:0,1", Kind::kStdio},
        {"listen:127.0.0.1:2323", Kind::kSocket},
        {"listen:0.0.0.0:23,telnet", Kind::kSocket},
        {"listen::2323", Kind::kSocket},
        {"listen:2323", Kind::kSocket},
        {"listen:[::1]:2323", Kind::kSocket},
        {"/tmp/com,1", Kind::kDevice},
        {"", Kind::kRefused},
        {"COM1", Kind::kRefused},
        {"ttyS0", Kind::kRefused},
        {"stdio,telnet", Kind::kRefused},
        {"/dev/ttyS0,telnet", Kind::kRefused},
        {"fd:", Kind::kRefused},
        {"fd:-1", Kind::kRefused},
        {"fd:3x", Kind::kRefused},
        {"fd:99999999999", Kind::kRefused},
        {"fd:3,raw", Kind::kRefused},
        {"fd:3,", Kind::kRefused},
        {"fd:3,4,telnet", Kind::kRefused},
        {"fd:3,telnet,telnet", Kind::kRefused},
        {"fd:3,4,5", Kind::kRefused},
        {"fd:3,-4", Kind::kRefused},
        {"fd:,4", Kind::kRefused},
        {"listen:127.0.0.1:", Kind::kRefused},
        {"listen:127.0.0.1:65536", Kind::kRefused},
        {"listen:127.0.0.1:http", Kind::kRefused},
    };
    for (const auto& [setting, kind] : cases) {
        SCOPED_TRACE(setting);
        std::string error;
        std::unique_ptr<pc::Line> line(pc::host::CreateLine(setting, &error));
        EXPECT_EQ(KindOf(line.get()), kind);
        EXPECT_EQ(error.empty(), kind != Kind::kRefused) << error;
    }
}

TEST(CreateLine, ARefusedValueIsReportedWhenThePortIsOpened) {
    sim::Setup setup;
    setup.callerPort = 0;
    sim::Result r = sim::Run(setup, [] {
        std::string error;
        EXPECT_EQ(pc::host::CreateLine("COM1", &error), nullptr);
        pc::AttachLine(3, pc::host::CreateUnusableLine("COM1", error));
        ComOpen(4);
        ADD_FAILURE() << "ComOpen returned";
    });
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.console,
              "\a\a\xFE ERROR: Unable to open COM4 line 'COM1': not understood; use a device "
              "path, stdio, fd:N, fd:IN,OUT or listen:HOST:PORT, fd:N and listen: optionally "
              "followed by ,telnet\r\n");
}

// Each line says for itself whether it would open, in the order Open checks: a refused
// value first, then the caller's character set, then what the host side was given.
TEST(CreateLine, EachLineSaysWhetherItWouldOpenInTheOrderOpenChecks) {
    std::unique_ptr<pc::Line> refused(pc::host::CreateUnusableLine("COM1", "not understood"));
    std::string error;
    std::unique_ptr<pc::Line> device(pc::host::CreateLine("/dev/ttyS0", &error));
    std::unique_ptr<pc::Line> noSuchHandle(pc::host::CreateLine("fd:987", &error));
    ASSERT_NE(device, nullptr);
    ASSERT_NE(noSuchHandle, nullptr);

    std::string reason;
    EXPECT_FALSE(refused->WouldOpen(&reason));
    EXPECT_EQ(reason, "not understood");
    reason.clear();
    EXPECT_TRUE(device->WouldOpen(&reason)) << "a device is not tried";
    EXPECT_EQ(reason, "");
    EXPECT_FALSE(noSuchHandle->WouldOpen(&reason));
    EXPECT_NE(reason, "") << "a descriptor the program does not have";

    pc::host::HostLine::UseCallerCharsetForLines(pc::host::CallerCharsetSetting::kCp437,
                                                 "-CHARSET: 'ebcdic' is not a character set");
    reason.clear();
    EXPECT_FALSE(refused->WouldOpen(&reason));
    EXPECT_EQ(reason, "not understood") << "the refused value before the character set";
    EXPECT_FALSE(device->WouldOpen(&reason));
    EXPECT_EQ(reason, "-CHARSET: 'ebcdic' is not a character set");
    EXPECT_FALSE(noSuchHandle->WouldOpen(&reason));
    EXPECT_EQ(reason, "-CHARSET: 'ebcdic' is not a character set");
    pc::host::HostLine::UseCallerCharsetForLines(pc::host::CallerCharsetSetting::kCp437, "");
}

}  // namespace
