// The kit's calls on the simulated PC: a typed line, a hot-key menu, a file behind the pause
// prompt, the log line and the file every node shares.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "doorlib/Door.h"
#include "doorlib/session/DoorStart.h"
#include "tests/doorlib/supervision/DoorScenario.h"

namespace {

using scenario::DoorSetup;

// The caller's keys come when the door first waits.
sim::Result RunWithKeys(sim::Setup setup, const std::string& keys,
                        const std::function<void()>& body) {
    // DoorStart runs before the keys are set up for the first wait, and Exit follows the body, so
    // a body only has to make its calls and report what they gave.
    return sim::Run(setup, [&] {
        DoorStart();
        sim::OnIdle([keys] { sim::CallerSends(keys); });
        body();
        doorlib::Exit(0);
    });
}

TEST(KitReadLine, TakesWhatTheCallerTypesAndEchoesIt) {
    const struct {
        const char* what;
        std::string keys;
        // "Robinson" against a max of 5 keeps and echoes "Robin". The letters past the limit are
        // dropped, and the ENTER behind them still ends the line.
        int max;
        doorlib::Echo echo;
        // In the backspace case the x and then the extra b are erased, by backspace and by DEL,
        // which leaves "Robin"; each erase is echoed as backspace, space, backspace. The literal
        // is split after \x7F because the b that follows would otherwise be read as one more hex
        // digit.
        std::string line, echoed;
    } cases[] = {
        {"plain", "Robin\r", 20, doorlib::Echo::kText, "Robin", "Robin"},
        {"backspace",
         "Rox\bb\x7F"
         "bin\r",
         20, doorlib::Echo::kText, "Robin", "Rox\b \bb\b \bbin"},
        {"backspace on nothing", "\b\bR\r", 20, doorlib::Echo::kText, "R", "R"},
        {"the length limit", "Robinson\r", 5, doorlib::Echo::kText, "Robin", "Robin"},
        {"masked", "secret\r", 20, doorlib::Echo::kMask, "secret", "******"},
        {"an arrow and F1 are no text", "a\x1B[Ab\x1BOPc\x1B[11~d\r", 20, doorlib::Echo::kText,
         "abcd", "abcd"},
        {"control bytes", "a\x01\tb\n\r", 20, doorlib::Echo::kText, "ab", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = RunWithKeys(DoorSetup(), c.keys, [&] {
            // Start-up output is thrown away here, so the echo starts at index 0 of what is
            // captured next.
            sim::ClearCallerReceived();
            sim::Report("line", doorlib::ReadLine(c.max, c.echo));
            sim::Report("echo", sim::CallerReceived());
        });
        EXPECT_EQ(r.exitCode, 0) << r.failure;
        EXPECT_EQ(r.Value("line"), c.line);
        const std::string echo = r.Value("echo");
        // Compared as a prefix because the line end follows the echo; the search for it starts
        // behind the echoed text.
        EXPECT_EQ(echo.substr(0, c.echoed.size()), c.echoed);
        EXPECT_NE(echo.find("\r\n", c.echoed.size()), std::string::npos) << "the line end";
    }
}

// The key wait's watchdogs stay while a line is typed.
TEST(KitReadLine, KeepsTheWatchdogs) {
    const struct {
        const char* what;
        bool hangUp;
        const char* ending;
    } cases[] = {{"hang-up", true, "carrier lost"}, {"nothing typed", false, "inactivity"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Run is called directly because the hang-up has to come from the same idle callback as
        // the keys.
        sim::Result r = sim::Run(DoorSetup(), [&] {
            DoorStart();
            sim::OnIdle([&] {
                // No ENTER follows, so the line never completes and only a watchdog can end the
                // wait.
                sim::CallerSends("ab");
                if (c.hangUp) sim::SetCarrier(false);
            });
            doorlib::ReadLine(20);
            sim::Report("returned", "yes");
        });
        EXPECT_TRUE(r.halted) << r.failure;
        EXPECT_EQ(r.ending, c.ending);
        EXPECT_FALSE(r.Reported("returned"));
    }
}

TEST(KitMenu, WaitsForOneOfItsKeys) {
    const struct {
        const char* what;
        // "xzq" against "AQ\r" passes over x and z, then matches q without regard to case and
        // returns 'Q'. An empty menu takes the first key that comes, here '7'.
        std::string keys, menu;
        char chosen;
    } cases[] = {
        {"other keys pass", "xzq", "AQ\r", 'Q'},
        {"ENTER", "x\r", "AQ\r", '\r'},
        {"a letter in any case", "a", "aq", 'A'},
        {"no keys: any key", "7", "", '7'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = RunWithKeys(DoorSetup(), c.keys, [&] {
            sim::ClearCallerReceived();
            sim::Report("key", std::string(1, doorlib::Menu("Choose: ", c.menu)));
            sim::Report("shown", sim::CallerReceived());
        });
        EXPECT_EQ(r.Value("key"), std::string(1, c.chosen));
        const std::string shown = r.Value("shown");
        EXPECT_EQ(shown.rfind("Choose: ", 0), 0u) << shown;
        // ENTER has no visible character to look for. Another key must be shown, followed directly
        // by an escape sequence.
        if (c.chosen != '\r') {
            EXPECT_NE(shown.find(std::string(1, c.chosen) + "\x1B["), std::string::npos) << shown;
        }
    }
}

// Both ends are included: Lines(1, 22) gives 22 lines, each ended by CR LF.
std::string Lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

TEST(KitShowFile, PausesEachScreenfulAndStopsAtTheEndOfFileMark) {
    const struct {
        const char* what;
        std::string file;
        std::string keys;  // at the pauses
        int pauses;
        std::string last;      // the last text shown
        std::string notShown;  // never shown
    } cases[] = {
        {"a screenful needs no pause", Lines(1, 22), "", 0, "line 22\r\n", "More"},
        {"two pauses", Lines(1, 50), "\r\r", 2, "line 50\r\n", ""},
        {"S stops", Lines(1, 50), "s", 1, "line 22\r\n", "line 23"},
        {"N stops", Lines(1, 50), "N", 1, "line 22\r\n", "line 23"},
        {"the end-of-file mark",
         "ANSI art\r\n\x1A"
         "SAUCE00 record",
         "", 0, "ANSI art\r\n", "SAUCE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Setup setup = DoorSetup();
        setup.files["ART.ANS"] = c.file;
        sim::Result r = RunWithKeys(setup, c.keys, [&] {
            sim::ClearCallerReceived();
            sim::Report("shown", doorlib::ShowFile("ART.ANS") ? "yes" : "no");
            sim::Report("caller", sim::CallerReceived());
        });
        EXPECT_EQ(r.Value("shown"), "yes");
        const std::string caller = r.Value("caller");
        size_t pauses = 0;
        for (size_t at = caller.find("-- More --"); at != std::string::npos;
             at = caller.find("-- More --", at + 1)) {
            ++pauses;
        }
        EXPECT_EQ(pauses, static_cast<size_t>(c.pauses)) << caller;
        size_t last = caller.rfind(c.last);
        // Guards the offset arithmetic below against npos. A failure here leaves the whole test,
        // not just this case.
        ASSERT_NE(last, std::string::npos) << caller;
        // An empty text would be found at index 0 of whatever the caller got, so it stands for no
        // check.
        if (!c.notShown.empty()) {
            EXPECT_EQ(caller.find(c.notShown), std::string::npos) << caller;
        }
        // Nothing of the file after the last text: at most the prompt taken back.
        EXPECT_EQ(caller.find("line", last + c.last.size()), std::string::npos) << caller;
    }
}

TEST(KitShowFile, AFileThatIsNotThereIsFalse) {
    sim::Result r = RunWithKeys(DoorSetup(), "", [] {
        sim::Report("shown", doorlib::ShowFile("NOWHERE.ANS") ? "yes" : "no");
        sim::Report("long", doorlib::ShowFile(std::string(300, 'a')) ? "yes" : "no");
    });
    EXPECT_EQ(r.Value("shown"), "no");
    EXPECT_EQ(r.Value("long"), "no");
}

// CR LF counts as one line end, with no empty log line between. A line longer than 255 characters
// is carried on in the next: 300 x's become 255 and 45.
TEST(KitLog, EachLineOfTheTextIsALogLine) {
    sim::Result r = RunWithKeys(DoorSetup(), "", [] {
        doorlib::Log("first\r\nsecond");
        doorlib::Log(std::string(300, 'x'));
    });
    EXPECT_EQ(r.Value("Log"),
              "first\nsecond\n" + std::string(255, 'x') + "\n" + std::string(45, 'x') + "\n");
}

TEST(KitSharedFile, AppendsAndKeepsTheLastLines) {
    const struct {
        const char* what;
        std::string before;  // "-" for no file
        // 0 keeps everything. Otherwise the new line counts too: keeping 2 of a, b, c and new
        // leaves c and new.
        int keep;
        std::string after;
    } cases[] = {
        {"no file yet", "-", 0, "new\r\n"},
        {"after the others", "a\r\nb\r\n", 0, "a\r\nb\r\nnew\r\n"},
        {"a last line without its end", "a\r\nb", 0, "a\r\nb\r\nnew\r\n"},
        {"the last two kept", "a\r\nb\r\nc\r\n", 2, "c\r\nnew\r\n"},
        {"fewer than kept", "a\r\n", 5, "a\r\nnew\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Setup setup = DoorSetup();
        if (c.before != "-") setup.files["WALL.TXT"] = c.before;
        sim::Result r = RunWithKeys(setup, "", [&] {
            // The lower-case name has to reach the file set up as WALL.TXT. The text is cut at its
            // first line end, so "not this" must not get into the file.
            sim::Report("ok", doorlib::AppendSharedLine("wall.txt", "new\r\nnot this", c.keep)
                                  ? "yes"
                                  : "no");
            std::string contents;
            sim::Report("read", doorlib::ReadSharedFile("WALL.TXT", &contents) ? "yes" : "no");
            sim::Report("contents", contents);
            sim::Report("new", access("WALL.TXT.new", F_OK) == 0 ? "left" : "gone");
        });
        EXPECT_EQ(r.Value("ok"), "yes");
        EXPECT_EQ(r.Value("read"), "yes");
        EXPECT_EQ(r.Value("contents"), c.after);
        EXPECT_EQ(r.Value("new"), "gone");
    }
}

// Declining is no failure: the call still returns true, while the change made to the string is
// thrown away.
TEST(KitSharedFile, AnEditThatDeclinesLeavesTheFileAsItWas) {
    sim::Setup setup = DoorSetup();
    setup.files["WALL.TXT"] = "as it was\r\n";
    sim::Result r = RunWithKeys(setup, "", [] {
        bool ok = doorlib::UpdateSharedFile("WALL.TXT", [](std::string& contents) {
            contents = "changed";
            return false;
        });
        std::string contents;
        doorlib::ReadSharedFile("WALL.TXT", &contents);
        sim::Report("ok", ok ? "yes" : "no");
        sim::Report("contents", contents);
    });
    EXPECT_EQ(r.Value("ok"), "yes");
    EXPECT_EQ(r.Value("contents"), "as it was\r\n");
}

// Another node that holds the lock holds the update back; one that never lets go fails it
// after ten seconds, and the log says so.
TEST(KitSharedFile, WaitsForTheLockAnotherNodeHolds) {
    for (bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go after two seconds" : "held");
        sim::Setup setup = DoorSetup();
        setup.files["WALL.TXT"] = "a\r\n";
        sim::Result r = RunWithKeys(setup, "", [&] {
            int other = open("WALL.TXT.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            // An open-file-description lock belongs to the open file, not to the process, so it
            // conflicts with another open of WALL.TXT.lock even within one process, where a
            // classic F_SETLK lock would not. Zeroing the struct puts the region at the start of
            // the file and sets the l_pid of 0 that the command requires.
            struct flock region {};
            region.l_type = F_WRLCK;
            region.l_len = 1;
            EXPECT_EQ(fcntl(other, F_OFD_SETLK, &region), 0);
            // Closing the descriptor releases the lock, two simulated seconds into the wait.
            if (letGo) sim::At(sim::NowMs() + 2000, [other] { close(other); });
            uint64_t start = sim::NowMs();
            bool ok = doorlib::AppendSharedLine("WALL.TXT", "b");
            // Whole seconds, rounded down: a wait of 2000 to 2999 ms gives 2, so a retry interval
            // below a second does not disturb the result.
            sim::Report("waited", std::to_string((sim::NowMs() - start) / 1000));
            std::string contents;
            // This read is expected to work even while the lock is still held: it then gives the
            // unchanged "a\r\n" and adds nothing to the log.
            doorlib::ReadSharedFile("WALL.TXT", &contents);
            sim::Report("ok", ok ? "yes" : "no");
            sim::Report("contents", contents);
        });
        EXPECT_EQ(r.Value("ok"), letGo ? "yes" : "no");
        EXPECT_EQ(r.Value("waited"), letGo ? "2" : "10");
        EXPECT_EQ(r.Value("contents"), letGo ? "a\r\nb\r\n" : "a\r\n");
        if (!letGo) {
            EXPECT_EQ(r.Value("Log"),
                      "shared file WALL.TXT: another node held its lock for ten seconds\n");
        }
    }
}

}  // namespace
