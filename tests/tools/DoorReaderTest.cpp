// What doorwatch takes from a door: whole messages only, and texts it can show as they are.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/watch/WatchProtocol.h"
#include "tools/doorwatch/DoorReader.h"

namespace {

namespace watch = pc::host::watch;
using doorwatch::CellScreen;
using doorwatch::News;

// Builds a screen message by hand. The fixed bytes 3 and 7 are the cursor's row and column the
// test looks for afterwards, and the mask goes in low byte first. The mask and the number of rows
// are separate parameters so that a case can make them disagree.
std::vector<uint8_t> Screen(uint32_t mask, size_t rows, uint8_t ch) {
    std::vector<uint8_t> m = {watch::kScreen,
                              0,
                              3,
                              7,
                              1,
                              static_cast<uint8_t>(mask),
                              static_cast<uint8_t>(mask >> 8),
                              static_cast<uint8_t>(mask >> 16),
                              static_cast<uint8_t>(mask >> 24)};
    // Each cell is two bytes, the character and then its attribute, so a row takes 2 * kColumns
    // bytes.
    for (size_t i = 0; i < rows * watch::kColumns; ++i) {
        m.push_back(ch);
        m.push_back(0x1E);
    }
    return m;
}

TEST(DoorReader, AScreenIsTakenOnlyWhole) {
    // Bit 0 of the mask is row 1: 0x5 sets bits 0 and 2, hence rows 1 and 3, and 0x1FFFFFF sets
    // all 25. In 0x2000001 the two rows sent match its two bits, so only bit 25, a row past the
    // last, can have it refused.
    const struct {
        const char* what;
        uint32_t mask;
        size_t rows;
        bool taken;
    } cases[] = {
        {"rows 1 and 3", 0x5, 2, true},           {"every row", 0x1FFFFFF, 25, true},
        {"no row, the cursor alone", 0, 0, true}, {"a row short", 0x5, 1, false},
        {"a row too many", 0x1, 2, false},        {"a row 26", 0x2000001, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new screen for each case, so cells or a cursor taken earlier cannot pass for this
        // one's.
        CellScreen screen;
        std::vector<uint8_t> m = Screen(c.mask, c.rows, 'X');
        // Loses a further byte, so the message also ends inside a cell, with a character but no
        // attribute.
        if (std::string(c.what) == "a row short") m.resize(m.size() - 1);
        News news = doorwatch::ReadNews(m.data(), m.size(), screen);
        EXPECT_EQ(news.kind == News::Kind::kScreen, c.taken);
        // A refused message must leave the screen untouched: no cell drawn, the cursor still at 1,
        // 1. With mask 0 the message is taken, yet no cell changes.
        EXPECT_EQ(screen.Cells()[0] == 'X', c.taken && (c.mask & 1) != 0);
        EXPECT_EQ(screen.CursorRow(), c.taken ? 3 : 1);
        EXPECT_EQ(screen.CursorColumn(), c.taken ? 7 : 1);
    }
}

TEST(DoorReader, TextsComeOutPrintable) {
    CellScreen screen;
    // The literal is split after \x9b because the 2 would otherwise be read as a further hex
    // digit.
    const std::string escape =
        "ops\x1b]0;title\x07\x9b"
        "2J";
    // Holder and refusal: a sysop's words, printable ASCII only.
    std::vector<uint8_t> holder = {watch::kHolder, watch::kKeys,
                                   static_cast<uint8_t>(escape.size())};
    holder.insert(holder.end(), escape.begin(), escape.end());
    News news = doorwatch::ReadNews(holder.data(), holder.size(), screen);
    EXPECT_EQ(news.kind, News::Kind::kHolder);
    EXPECT_TRUE(news.keys);
    EXPECT_EQ(news.text, "ops]0;title2J");
    // A refusal has no keys byte: with it erased, the length directly follows the type.
    holder[0] = watch::kRefused;
    holder.erase(holder.begin() + 1);
    news = doorwatch::ReadNews(holder.data(), holder.size(), screen);
    EXPECT_EQ(news.kind, News::Kind::kRefused);
    EXPECT_EQ(news.text, "ops]0;title2J");
    doorwatch::Answer answer = doorwatch::ReadAnswer(holder.data(), holder.size());
    EXPECT_EQ(answer.kind, doorwatch::Answer::Kind::kRefused);
    EXPECT_EQ(answer.text, "ops]0;title2J");

    // The list's caller and door: code page 437, every byte as its glyph.
    uint8_t buffer[watch::kMaxMessage];
    watch::Writer w(buffer);
    w.Byte(watch::kSummary)
        .Byte(watch::kVersion)
        .Number(3)
        .Number(12)
        .Text(escape)
        .Text("\x01\xDB")
        .Text(escape);
    doorwatch::Summary summary;
    ASSERT_TRUE(doorwatch::ReadSummary(w.Data(), w.Size(), &summary));
    EXPECT_EQ(summary.node, 3);
    EXPECT_EQ(summary.minutes, 12);
    // The same three control bytes that the holder's text drops become glyphs here: 0x1B an arrow,
    // 0x07 a bullet, 0x9B a cent sign.
    EXPECT_EQ(summary.userName,
              "ops\u2190]0;title\u2022\u00A2"
              "2J");
    EXPECT_EQ(summary.doorTitle, "\u263A\u2588");
    EXPECT_EQ(summary.keyHolder, "ops]0;title2J");
    // Cut short, or of another version: no line at all.
    EXPECT_FALSE(doorwatch::ReadSummary(w.Data(), w.Size() - 1, &summary));
    // Byte 1 is the version, changed in place in the buffer the writer filled.
    buffer[1] = watch::kVersion + 1;
    EXPECT_FALSE(doorwatch::ReadSummary(w.Data(), w.Size(), &summary));
}

TEST(DoorReader, AWelcomeOfAnotherVersionOrCutShortIsNoWelcome) {
    // The node is two bytes, low byte first, so 4, 0 is node 4; the 2 is the length of the name.
    const std::vector<uint8_t> welcome = {
        watch::kWelcome, watch::kVersion, 4, 0, watch::kKeys, 2, 'm', 'e'};
    doorwatch::Answer answer = doorwatch::ReadAnswer(welcome.data(), welcome.size());
    EXPECT_EQ(answer.kind, doorwatch::Answer::Kind::kWelcome);
    EXPECT_EQ(answer.node, 4);
    EXPECT_TRUE(answer.keys);
    EXPECT_EQ(answer.text, "me");
    // The length still says 2 but only one letter is left.
    EXPECT_EQ(doorwatch::ReadAnswer(welcome.data(), welcome.size() - 1).kind,
              doorwatch::Answer::Kind::kUnknown);
    std::vector<uint8_t> other = welcome;
    other[1] = watch::kVersion + 1;
    EXPECT_EQ(doorwatch::ReadAnswer(other.data(), other.size()).kind,
              doorwatch::Answer::Kind::kUnknown);
    EXPECT_EQ(doorwatch::ReadAnswer(welcome.data(), 0).kind, doorwatch::Answer::Kind::kUnknown);
}

}  // namespace
