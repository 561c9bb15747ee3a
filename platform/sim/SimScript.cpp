// What a scenario's body calls: scripted events, keys, the caller's side of the line,
// answers in place of DOS, and values for the parent.
#include "platform/Keyboard.h"
#include "platform/Line.h"
#include "platform/TextScreen.h"
#include "platform/sim/SimWorld.h"

namespace sim {

using detail::TheWorld;
using detail::World;

void At(uint64_t ms, std::function<void()> action) {
    if (World* w = TheWorld()) w->clock.At(ms * 1000000ULL, std::move(action));
}

void OnIdle(std::function<void()> action) {
    if (World* w = TheWorld()) w->clock.OnIdle(std::move(action));
}

uint64_t NowMs() {
    World* w = TheWorld();
    return w != nullptr ? w->clock.Now() / 1000000ULL : 0;
}

void SetTimeOfDay(uint8_t hour, uint8_t minute, uint8_t second) {
    if (World* w = TheWorld()) w->clock.SetTimeOfDay(hour, minute, second);
}

void Key(uint8_t ascii) {
    pc::KeyboardPush(ascii, 0);
}

void ExtendedKey(uint8_t scanCode) {
    pc::KeyboardPush(0, scanCode);
}

void Keys(const std::string& text) {
    for (char c : text) Key(static_cast<uint8_t>(c));
}

void EndKeyboard() {
    pc::KeyboardSetAtEnd();
}

void CallerSends(const std::string& bytes) {
    World* w = TheWorld();
    if (w == nullptr || w->setup.callerPort < 1 || w->setup.callerPort > 4) return;
    w->caller.queued += bytes;
    w->caller.Feed();
}

std::string CallerReceived() {
    World* w = TheWorld();
    return w != nullptr ? w->caller.received : std::string();
}

void ClearCallerReceived() {
    if (World* w = TheWorld()) w->caller.received.clear();
}

namespace {

void LineChanged() {
    World* w = TheWorld();
    if (w != nullptr && w->setup.callerPort >= 1 && w->setup.callerPort <= 4) {
        pc::UartLineChanged(w->caller.port);
    }
}

}  // namespace

void SetCarrier(bool present) {
    if (World* w = TheWorld()) w->caller.carrier = present;
    LineChanged();
}

void SetCts(bool on) {
    if (World* w = TheWorld()) w->caller.cts = on;
    LineChanged();
}

void SetTransmitBlocked(bool blocked) {
    if (World* w = TheWorld()) w->caller.blocked = blocked;
    LineChanged();
}

uint32_t CallerBitsPerSecond() {
    World* w = TheWorld();
    return w != nullptr ? w->caller.speed : 0;
}

uint8_t CallerLineControl() {
    World* w = TheWorld();
    return w != nullptr ? w->caller.framing : 0;
}

bool CallerDtr() {
    World* w = TheWorld();
    return w != nullptr && w->caller.dtr;
}

bool CallerRts() {
    World* w = TheWorld();
    return w != nullptr && w->caller.rts;
}

void AnswerExec(std::function<int(const std::string&, const std::string&)> answer) {
    if (World* w = TheWorld()) w->process.execAnswer = std::move(answer);
}

void AnswerInterrupts(std::function<bool(uint8_t number, pc::Registers& regs)> answer) {
    if (World* w = TheWorld()) w->process.interruptAnswer = std::move(answer);
}

void TracePorts(bool on) {
    if (World* w = TheWorld()) w->tracing = on;
}

void Report(const std::string& name, const std::string& value) {
    if (World* w = TheWorld()) w->values[name] = value;
}

std::string ScreenRow(int y) {
    std::string row;
    if (y < 1 || y > pc::kScreenRows) return row;
    const uint8_t* mem = pc::VideoMemory(pc::DisplaySegment());
    for (int x = 0; x < pc::kScreenColumns; ++x) {
        row += static_cast<char>(mem[(y - 1) * pc::kScreenColumns * 2 + x * 2]);
    }
    return row;
}

}  // namespace sim
