// The door's messages, checked field by field.
#include "tools/doorwatch/DoorReader.h"

#include "platform/host/codec/Cp437.h"
#include "platform/host/watch/WatchProtocol.h"

namespace doorwatch {

namespace watch = pc::host::watch;

namespace {

constexpr uint32_t kAllRows = (1U << watch::kRows) - 1;

// A screen that is whole: its rows are those of its mask, no more, no less.
bool ApplyScreen(const uint8_t* message, size_t size, CellScreen& screen) {
    if (size < watch::kScreenHeader) return false;
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) mask |= static_cast<uint32_t>(message[5 + i]) << (8 * i);
    if ((mask & ~kAllRows) != 0) return false;
    size_t rows = 0;
    for (uint32_t m = mask; m != 0; m &= m - 1) ++rows;
    if (size != watch::kScreenHeader + rows * watch::kRowBytes) return false;
    const uint8_t* at = message + watch::kScreenHeader;
    for (int r = 0; r < watch::kRows; ++r) {
        if (!(mask & (1U << r))) continue;
        screen.SetRow(r + 1, at);
        at += watch::kRowBytes;
    }
    screen.SetCursor(message[2], message[3], message[4] != 0);
    return true;
}

}  // namespace

bool ReadSummary(const uint8_t* data, size_t size, Summary* summary) {
    watch::Reader in(data, size);
    uint8_t kind = 0, version = 0;
    int16_t node = 0, minutes = 0;
    std::string name, title, holder;
    if (!in.Byte(&kind) || kind != watch::kSummary || !in.Byte(&version) ||
        version != watch::kVersion || !in.Number(&node) || !in.Number(&minutes) ||
        !in.Text(&name) || !in.Text(&title) || !in.Text(&holder)) {
        return false;
    }
    summary->node = node;
    summary->minutes = minutes;
    summary->userName = pc::host::Cp437ToUtf8(name);
    summary->doorTitle = pc::host::Cp437ToUtf8(title);
    summary->keyHolder = watch::CleanDescription(holder);
    return true;
}

Answer ReadAnswer(const uint8_t* data, size_t size) {
    Answer answer;
    watch::Reader in(data, size);
    uint8_t kind = 0;
    if (!in.Byte(&kind)) return answer;
    if (kind == watch::kRefused) {
        std::string reason;
        in.Text(&reason);
        answer.kind = Answer::Kind::kRefused;
        answer.text = watch::CleanDescription(reason);
        return answer;
    }
    uint8_t version = 0, role = 0;
    int16_t node = 0;
    std::string holder;
    if (kind != watch::kWelcome || !in.Byte(&version) || version != watch::kVersion ||
        !in.Number(&node) || !in.Byte(&role) || !in.Text(&holder)) {
        return answer;
    }
    answer.kind = Answer::Kind::kWelcome;
    answer.node = node;
    answer.keys = role == watch::kKeys;
    answer.text = watch::CleanDescription(holder);
    return answer;
}

News ReadNews(const uint8_t* data, size_t size, CellScreen& screen) {
    News news;
    if (size == 0) return news;
    watch::Reader in(data + 1, size - 1);
    switch (data[0]) {
        case watch::kScreen:
            if (ApplyScreen(data, size, screen)) news.kind = News::Kind::kScreen;
            break;
        case watch::kBell: news.kind = News::Kind::kBell; break;
        case watch::kHolder: {
            uint8_t role = 0;
            std::string holder;
            if (in.Byte(&role) && in.Text(&holder)) {
                news.kind = News::Kind::kHolder;
                news.keys = role == watch::kKeys;
                news.text = watch::CleanDescription(holder);
            }
            break;
        }
        case watch::kShellStart: news.kind = News::Kind::kShellStart; break;
        case watch::kShellEnd: news.kind = News::Kind::kShellEnd; break;
        case watch::kEnded: news.kind = News::Kind::kEnded; break;
        case watch::kRefused: {
            std::string reason;
            in.Text(&reason);
            news.kind = News::Kind::kRefused;
            news.text = watch::CleanDescription(reason);
            break;
        }
        default: break;
    }
    return news;
}

}  // namespace doorwatch
