// The kit's C calls on the simulated PC: what they hand over and back in plain types.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "doorlib/doorlib.h"
#include "doorlib/session/DoorStart.h"
#include "tests/doorlib/supervision/DoorScenario.h"

namespace {

using scenario::DoorSetup;

TEST(KitCCalls, ALineFitsTheCallersBuffer) {
    const struct {
        const char* what;
        // Only the size told to the call varies. The real array holds 32 bytes, so the byte at
        // index size can still be checked.
        int size;
        std::string line;
        int length;
    } cases[] = {
        {"room to spare", 16, "Robin", 5},
        {"cut to the buffer, NUL included", 4, "Rob", 3},
        {"room for the NUL alone", 1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = sim::Run(DoorSetup(), [&] {
            DoorStart();
            sim::OnIdle([] { sim::CallerSends("Robin\r"); });
            char buffer[32];
            // The fill makes a stray write visible. With size 4 and "Robin", bytes 0 to 3 become
            // R, o, b and NUL, the returned length is 3, and byte 4 must still be the 'x' set
            // here.
            std::memset(buffer, 'x', sizeof buffer);
            int length = door_read_line(buffer, c.size, 0);
            sim::Report("length", std::to_string(length));
            sim::Report("line", buffer);
            sim::Report("after", std::string(1, buffer[c.size]));
            door_exit(0);
        });
        EXPECT_EQ(r.Value("length"), std::to_string(c.length));
        EXPECT_EQ(r.Value("line"), c.line);
        EXPECT_EQ(r.Value("after"), "x") << "nothing written past the buffer";
    }
}

// The session's texts and numbers as the drop file and configuration gave them.
TEST(KitCCalls, TheSessionInPlainTypes) {
    sim::Result r = sim::Run(DoorSetup(), [] {
        DoorStart();
        sim::Report("name", door_user_name());
        sim::Report("first", door_first_name());
        sim::Report("city", door_city());
        sim::Report("line 3", door_config_line(3));
        sim::Report("line 4", door_config_line(4));
        sim::Report("line 5", door_config_line(5));
        // Joined in the order node, security level, minutes left, baud rate, ANSI flag, to be read
        // against "1 10 60 2400 1".
        sim::Report("numbers",
                    std::to_string(door_node()) + " " + std::to_string(door_security_level()) +
                        " " + std::to_string(door_minutes_left()) + " " +
                        std::to_string(door_baud_rate()) + " " + std::to_string(door_ansi()));
        door_exit(0);
    });
    EXPECT_EQ(r.Value("name"), "JOHN DOE");
    EXPECT_EQ(r.Value("first"), "JOHN");
    EXPECT_EQ(r.Value("city"), "SPRINGFIELD");
    EXPECT_EQ(r.Value("line 3"), "line three");
    EXPECT_EQ(r.Value("line 4"), "line four");
    EXPECT_EQ(r.Value("line 5"), "");
    EXPECT_EQ(r.Value("numbers"), "1 10 60 2400 1");
}

// A key above 127 comes as its byte, never as a negative char.
TEST(KitCCalls, AKeyIsItsByte) {
    sim::Result r = sim::Run(DoorSetup(), [] {
        DoorStart();
        // Both keys arrive in one go: E1h is taken by door_read_key and 81h is left for door_menu.
        // Read through a signed char they would come out as -31 and -127 instead of 225 and 129.
        sim::OnIdle([] { sim::CallerSends("\xE1\x81"); });
        sim::Report("key", std::to_string(door_read_key()));
        sim::Report("menu", std::to_string(door_menu("", "\x81")));
        door_exit(0);
    });
    EXPECT_EQ(r.Value("key"), "225");
    EXPECT_EQ(r.Value("menu"), "129");
}

// An edit hands back a malloc block that it does not free itself, with the new length set through
// newLength. The spare byte keeps the request above zero for an empty file. No NUL is written, so
// the length alone says where the text ends. For "ab" it returns "abab" and 4.
char* Doubled(const char* contents, size_t length, size_t* newLength, void* context) {
    ++*static_cast<int*>(context);
    char* fresh = static_cast<char*>(std::malloc(2 * length + 1));
    std::memcpy(fresh, contents, length);
    std::memcpy(fresh + length, contents, length);
    *newLength = 2 * length;
    return fresh;
}

// A null return declines the edit. The call is counted first, and newLength stays untouched.
char* Declined(const char*, size_t, size_t*, void* context) {
    ++*static_cast<int*>(context);
    return nullptr;
}

TEST(KitCCalls, ASharedFileIsReadAndEditedThroughPlainTypes) {
    sim::Setup setup = DoorSetup();
    setup.files["WALL.TXT"] = "ab";
    sim::Result r = sim::Run(setup, [] {
        DoorStart();
        // One counter goes through the context pointer to both callbacks. A final 2 fits one run
        // of each and none from the call with a null edit.
        int edits = 0;
        sim::Report("doubled", std::to_string(door_shared_update("WALL.TXT", Doubled, &edits)));
        sim::Report("declined", std::to_string(door_shared_update("WALL.TXT", Declined, &edits)));
        sim::Report("no edit", std::to_string(door_shared_update("WALL.TXT", nullptr, &edits)));
        // The file holds "abab" without a line end here, so the append has to close that line
        // before it adds "c\r\n".
        sim::Report("appended", std::to_string(door_shared_append_line("WALL.TXT", "c", 0)));
        char* contents = nullptr;
        size_t length = 0;
        sim::Report("read", std::to_string(door_shared_read("WALL.TXT", &contents, &length)));
        sim::Report("contents", std::string(contents, length));
        // This index is one past the text, so the block must hold length + 1 bytes.
        sim::Report("terminated", contents[length] == '\0' ? "yes" : "no");
        // The block from door_shared_read belongs to the caller, who releases it with free.
        std::free(contents);
        sim::Report("edits", std::to_string(edits));
        door_exit(0);
    });
    EXPECT_EQ(r.Value("doubled"), "1");
    EXPECT_EQ(r.Value("declined"), "1");
    EXPECT_EQ(r.Value("no edit"), "0");
    EXPECT_EQ(r.Value("appended"), "1");
    EXPECT_EQ(r.Value("read"), "1");
    EXPECT_EQ(r.Value("contents"), "abab\r\nc\r\n");
    EXPECT_EQ(r.Value("terminated"), "yes");
    EXPECT_EQ(r.Value("edits"), "2");
}

}  // namespace
