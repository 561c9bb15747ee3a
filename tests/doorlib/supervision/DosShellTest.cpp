// The sysop's DOS shell: what the caller is told, COMSPEC run with an empty command
// line, the directory put back (or the run ended with its DOS error), the screen given
// back to both sides, and the caller's typing kept meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "doorlib/session/DoorStart.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "doorlib/supervision/SysopKey.h"
#include "platform/Dos.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"
#include "tests/doorlib/supervision/DoorScenario.h"
#include "tests/support/ByteStreams.h"

namespace {

using scenario::Colour;

const std::string kNotice = "Your sysop has dropped to DOS.....";

// The screen before ALT+D: the letter pattern, the cursor at 20,5, colour 12 on 1.
void ScreenBeforeShell() {
    scenario::FillPattern(pc::VideoMemory(SessionInfo.VideoSegment), false);
    pc::ConsoleGotoXY(20, 5);
    DoorSetColor(12, 1);
    if (!SessionInfo.AnsiEnabled) pc::CurrentAttr = 0x1C;
}

void ExpectScreenGivenBack(const sim::Result& r, bool ansi) {
    uint8_t screen[4000] = {};
    scenario::FillPattern(screen, false);
    for (int y = 1; y <= 23; ++y) {
        for (int x = 1; x <= (y == 23 ? 78 : 80); ++x) {
            int at = (y - 1) * 160 + (x - 1) * 2;
            ASSERT_EQ(r.Char(x, y), screen[at]) << x << "," << y;
            if (ansi) {
                ASSERT_EQ(r.Attr(x, y), screen[at + 1]) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(r.Row(24).substr(1, 8), "JOHN DOE");
    // Without ANSI the colour set for the shell's notice is not undone either.
    EXPECT_EQ(r.attr, ansi ? 0x1C : 0x07);
    // Without ANSI the cursor cannot be sent back; it stays on the blank in column 79.
    EXPECT_EQ(r.cursorColumn, ansi ? 20 : 79);
    EXPECT_EQ(r.cursorRow, ansi ? 5 : 23);
}

std::string ExpectedCaller(bool ansi) {
    uint8_t screen[4000] = {};
    scenario::FillPattern(screen, false);
    std::string repaint = scenario::RepaintBytes(screen, ansi, 12, 1, 20, 5);
    if (!ansi) return "\r\n" + kNotice + "\r\n" + repaint;
    std::string lineEnd = Colour(0x07) + "\r\n" + Colour(0x0E);
    return Colour(0x0E) + lineEnd + kNotice + lineEnd + repaint;
}

TEST(DosShell, WithoutComspecTheScreenComesBackAtOnce) {
    for (bool ansi : {true, false}) {
        scenario::Caller caller;
        caller.ansi = ansi;
        sim::Result r = sim::Run(scenario::DoorSetup(caller), [] {
            DoorStart();
            ScreenBeforeShell();
            sim::ClearCallerReceived();
            sim::ExtendedKey(pc::scan::kAltD);
            EXPECT_EQ(SysopKey(), 0);
        });
        SCOPED_TRACE(ansi ? "ANSI" : "no ANSI");
        ASSERT_TRUE(r.returned) << r.failure;
        EXPECT_TRUE(r.execs.empty());
        EXPECT_BYTES_EQ(r.caller, ExpectedCaller(ansi));
        EXPECT_NE(r.console.find("Type EXIT to return to the door.....\r\n"), std::string::npos);
        ExpectScreenGivenBack(r, ansi);
    }
}

TEST(DosShell, RunsComspecAndPutsTheDirectoryBack) {
    sim::Setup setup = scenario::DoorSetup();
    setup.env["COMSPEC"] = "C:\\DOS\\COMMAND.COM";
    setup.files["WORK/NOTES.TXT"] = "x";
    sim::Result r = sim::Run(setup, [] {
        DoorStart();
        ASSERT_EQ(pc::DosChangeDir("C:\\WORK"), 0);
        ScreenBeforeShell();
        sim::ClearCallerReceived();
        sim::AnswerExec([](const std::string&, const std::string&) {
            // The sysop works on the console, changes directory; the caller types.
            sim::Report("shell screen", sim::ScreenRow(1));
            sim::Report("during", sim::CallerReceived());
            pc::ConsoleWriteLn("C:\\WORK>cd \\");
            pc::DosChangeDir("C:\\");
            sim::CallerSends("dir\r");
            return 0;
        });
        sim::ExtendedKey(pc::scan::kAltD);
        EXPECT_EQ(SysopKey(), 0);
        Text directory;
        pc::DosGetCurrentDir(0, &directory);
        sim::Report("directory", directory.Str());
        std::string typed;
        for (int i = 0; i < 4; ++i) typed += static_cast<char>(DoorReadKey());
        sim::Report("typed", typed);
    });
    ASSERT_TRUE(r.returned) << r.failure;
    ASSERT_EQ(r.execs.size(), 1u);
    EXPECT_EQ(r.execs[0].program, "C:\\DOS\\COMMAND.COM");
    EXPECT_EQ(r.execs[0].commandLine, "");
    std::string shellRow = "Type EXIT to return to the door.....";
    EXPECT_EQ(r.Value("shell screen").substr(0, shellRow.size()), shellRow);
    EXPECT_EQ(r.Value("during").find("Type EXIT"), std::string::npos);  // local only
    EXPECT_EQ(r.Value("directory"), "WORK");
    EXPECT_EQ(r.Value("typed"), "dir\r");
    ExpectScreenGivenBack(r, true);
}

TEST(DosShell, DirectoryThatCannotBeEnteredAgainEndsWithItsDosError) {
    sim::Setup setup = scenario::DoorSetup();
    setup.env["COMSPEC"] = "C:\\DOS\\COMMAND.COM";
    setup.files["WORK/NOTES.TXT"] = "x";
    sim::Result r = sim::Run(setup, [] {
        DoorStart();
        ASSERT_EQ(pc::DosChangeDir("C:\\WORK"), 0);
        static std::filesystem::path work = std::filesystem::current_path();
        sim::ClearCallerReceived();
        sim::AnswerExec([](const std::string&, const std::string&) {
            pc::DosChangeDir("C:\\");
            std::filesystem::remove_all(work);  // the sysop deleted it from the shell
            return 0;
        });
        sim::ExtendedKey(pc::scan::kAltD);
        SysopKey();
        ADD_FAILURE() << "the shell returned";
    });
    EXPECT_TRUE(r.halted) << r.failure;
    EXPECT_EQ(r.exitCode, pc::dos_error::kPathNotFound);
    // The caller saw the notice and then only the exit handler's colour reset.
    std::string lineEnd = Colour(0x07) + "\r\n" + Colour(0x0E);
    EXPECT_BYTES_EQ(r.caller, Colour(0x0E) + lineEnd + kNotice + lineEnd + Colour(0x07));
    EXPECT_EQ(r.Row(24), std::string(80, ' '));  // the exit handler ran
}

}  // namespace
