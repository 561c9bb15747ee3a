// Fuzz target: what a caller's terminal sends while the character-set probe listens. The
// probe starts at time 0; the input is a script of steps, each a command byte: an even
// one brings the next command/2 bytes from the caller, an odd one lets the next byte
// times 25 ms pass. At the end the clock runs on past every window.
//
// Checked: the probe takes out nothing but whole cursor position answers (ESC [ row ;
// column R, at most four digits each), at most two, and gives back every other byte in
// order; once the windows are over it holds nothing, listens no more and has a verdict,
// and says so by asking for no more ticks; UTF-8 only when its two answers are one column
// apart on one row; a tick before the time it named does nothing; what it sends the
// caller is its probe, then one tidying up of printable bytes, escapes and backspaces.
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/host/line/CharsetProbe.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

using pc::host::CharsetProbe;

struct Answer {
    size_t length = 0;
    int row = 0;
    int column = 0;
};

// The digits at in[*at], one to four of them.
bool Digits(const std::vector<uint8_t>& in, size_t* at, int* value) {
    size_t start = *at;
    *value = 0;
    while (*at < in.size() && *at - start < 4 && in[*at] >= '0' && in[*at] <= '9')
        *value = *value * 10 + (in[(*at)++] - '0');
    return *at > start;
}

// A whole cursor position answer starting at in[at].
bool AnswerAt(const std::vector<uint8_t>& in, size_t at, Answer* answer) {
    size_t i = at;
    if (i + 1 >= in.size() || in[i] != 0x1B || in[i + 1] != '[') return false;
    i += 2;
    if (!Digits(in, &i, &answer->row) || i >= in.size() || in[i++] != ';') return false;
    if (!Digits(in, &i, &answer->column) || i >= in.size() || in[i++] != 'R') return false;
    answer->length = i - at;
    return true;
}

// Whether kept is typed with at most two answers taken out; each way that fits adds the
// answers it took out to ways.
void TakenOut(const std::vector<uint8_t>& typed, const std::vector<uint8_t>& kept,
              std::set<std::vector<std::pair<int, int>>>* ways) {
    // For each place in typed, the ways to be there: the place in kept and the answers so far.
    using State = std::pair<size_t, std::vector<std::pair<int, int>>>;
    std::vector<std::set<State>> at(typed.size() + 1);
    at[0].insert(State{0, {}});
    for (size_t i = 0; i <= typed.size(); ++i) {
        for (const State& state : at[i]) {
            size_t j = state.first;
            if (i == typed.size()) {
                if (j == kept.size()) ways->insert(state.second);
                continue;
            }
            if (j < kept.size() && typed[i] == kept[j]) at[i + 1].insert({j + 1, state.second});
            Answer answer;
            if (state.second.size() < 2 && AnswerAt(typed, i, &answer)) {
                auto answers = state.second;
                answers.emplace_back(answer.row, answer.column);
                at[i + answer.length].insert({j, answers});
            }
        }
        at[i].clear();
    }
}

// What the probe may send: printable ASCII, escape, backspace.
void CheckSent(const std::vector<uint8_t>& sent) {
    for (uint8_t b : sent)
        FUZZ_CHECK((b >= 0x20 && b < 0x7F) || b == 0x1B || b == '\b', "only the probe's bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    CharsetProbe probe;
    std::vector<uint8_t> typed, kept, sent;
    uint64_t now = 0;
    probe.Start(now, sent);
    FUZZ_CHECK(!sent.empty() && probe.Listening(), "the probe asks at once");
    sent.clear();
    int tidyings = 0;
    auto checkStep = [&](CharsetProbe::Verdict before) {
        CheckSent(sent);
        if (!sent.empty()) ++tidyings;
        FUZZ_CHECK(tidyings <= 1, "one tidying up of the caller's screen");
        FUZZ_CHECK(sent.empty() || before == CharsetProbe::Verdict::kPending,
                   "the screen is tidied when the verdict comes");
        sent.clear();
    };

    size_t at = 0;
    while (at < size) {
        uint8_t command = data[at++];
        CharsetProbe::Verdict before = probe.Result();
        if ((command & 1) == 0) {
            size_t length = command >> 1;
            if (length > size - at) length = size - at;
            typed.insert(typed.end(), data + at, data + at + length);
            probe.Receive(data + at, length, now, kept, sent);
            at += length;
        } else {
            uint64_t passes = at < size ? data[at++] * 25ULL : 0;
            int64_t due = probe.MillisToTick(now);
            FUZZ_CHECK(due >= 0 || probe.Result() != CharsetProbe::Verdict::kPending,
                       "a pending verdict asks for a tick");
            if (due < 0 || static_cast<uint64_t>(due) > passes) {
                size_t keptBefore = kept.size();
                probe.Tick(now + passes, kept, sent);
                FUZZ_CHECK(kept.size() == keptBefore && sent.empty() && probe.Result() == before,
                           "a tick before its time does nothing");
            } else {
                probe.Tick(now + passes, kept, sent);
            }
            now += passes;
        }
        checkStep(before);
    }

    CharsetProbe::Verdict before = probe.Result();
    now += CharsetProbe::kAnswerMillis + CharsetProbe::kLateMillis + CharsetProbe::kHoldMillis;
    probe.Tick(now, kept, sent);
    checkStep(before);
    FUZZ_CHECK(probe.Result() != CharsetProbe::Verdict::kPending, "a verdict in the end");
    FUZZ_CHECK(!probe.Listening() && probe.MillisToTick(now) < 0, "nothing left to do");
    FUZZ_CHECK(tidyings == 1, "the caller's screen tidied once");

    std::set<std::vector<std::pair<int, int>>> ways;
    TakenOut(typed, kept, &ways);
    FUZZ_CHECK(!ways.empty(), "only whole answers taken out, at most two, the rest kept in order");
    if (probe.Result() == CharsetProbe::Verdict::kUtf8) {
        bool apart = false;
        for (const auto& answers : ways) {
            apart |= answers.size() == 2 && answers[0].first == answers[1].first &&
                     answers[1].second == answers[0].second + 1;
        }
        FUZZ_CHECK(apart, "UTF-8 only from two answers one column apart on one row");
    }
    return 0;
}
