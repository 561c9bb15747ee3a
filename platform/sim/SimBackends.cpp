// The simulated clock, display, process and caller line of a scenario.
#include <cstdio>
#include <string>

#include "platform/Line.h"
#include "platform/sim/SimWorld.h"

namespace sim::detail {

namespace {

constexpr uint64_t kNanosPerCenti = 10000000ULL;
constexpr int64_t kCentisPerDay = 24LL * 3600 * 100;

}  // namespace

void SimClock::Start(const pc::DosTime& start, uint64_t maxNanos) {
    now_ = 0;
    max_ = maxNanos;
    startCentis_ =
        ((start.hour * 60LL + start.minute) * 60 + start.second) * 100 + start.hundredths;
    shiftCentis_ = 0;
    wake_ = false;
    events_.clear();
    onIdle_.clear();
}

pc::DosTime SimClock::TimeNow() const {
    int64_t c =
        (startCentis_ + shiftCentis_ + static_cast<int64_t>(now_ / kNanosPerCenti)) % kCentisPerDay;
    if (c < 0) c += kCentisPerDay;
    pc::DosTime t;
    t.hundredths = static_cast<uint8_t>(c % 100);
    t.second = static_cast<uint8_t>(c / 100 % 60);
    t.minute = static_cast<uint8_t>(c / 6000 % 60);
    t.hour = static_cast<uint8_t>(c / 360000);
    return t;
}

void SimClock::SetTimeOfDay(uint8_t hour, uint8_t minute, uint8_t second) {
    int64_t wanted = ((hour * 60LL + minute) * 60 + second) * 100;
    int64_t fraction = static_cast<int64_t>(now_ / kNanosPerCenti % 100);
    shiftCentis_ = wanted + fraction - startCentis_ - static_cast<int64_t>(now_ / kNanosPerCenti);
}

void SimClock::At(uint64_t nanos, std::function<void()> action) {
    events_.emplace(nanos, std::move(action));
}

std::string SimClock::Describe() const {
    pc::DosTime t = TimeNow();
    char text[96];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u (%llu ms simulated)", t.hour, t.minute,
                  t.second, t.hundredths, static_cast<unsigned long long>(now_ / 1000000));
    return text;
}

void SimClock::RunDue() {
    while (!events_.empty() && events_.begin()->first <= now_) {
        auto node = events_.extract(events_.begin());
        node.mapped()();
    }
}

void SimClock::Advance(uint64_t target) {
    if (target > max_) {
        char text[64];
        std::snprintf(text, sizeof text, "simulated clock passed %llu s",
                      static_cast<unsigned long long>(max_ / 1000000000ULL));
        now_ = max_;
        Finish(Ending::kCrashed, -1, std::string(text) + " at " + Describe());
    }
    if (target > now_) now_ = target;
    RunDue();
}

// One OnIdle action per sleep, before the clock moves; then straight to the deadline or
// the next scripted event, whichever comes first.
void SimClock::SleepUntil(uint64_t deadlineNanos) {
    uint64_t deadline = deadlineNanos;
    if (deadline != kNoDeadline) deadline = deadline > kBase ? deadline - kBase : 0;
    World* world = TheWorld();
    if (world != nullptr) world->caller.Feed();
    RunDue();
    if (wake_) {
        wake_ = false;
        return;
    }
    if (!onIdle_.empty()) {
        std::function<void()> action = std::move(onIdle_.front());
        onIdle_.pop_front();
        action();
        if (wake_) {
            wake_ = false;
            return;
        }
    }
    uint64_t target = deadline;
    if (!events_.empty() && events_.begin()->first < target) target = events_.begin()->first;
    if (target == kNoDeadline) {
        if (!onIdle_.empty()) return;
        Finish(Ending::kCrashed, -1,
               "waited forever at " + Describe() +
                   " for a key: no key, byte or scripted event is to come");
    }
    Advance(target);
    wake_ = false;
}

void SimClock::Delay(uint64_t deadlineNanos) {
    uint64_t deadline = deadlineNanos > kBase ? deadlineNanos - kBase : 0;
    while (now_ < deadline) {
        uint64_t target = deadline;
        if (!events_.empty() && events_.begin()->first < target) target = events_.begin()->first;
        Advance(target);
    }
    RunDue();
}

std::vector<std::string> SimProcess::Arguments() {
    std::vector<std::string> all;
    World* world = TheWorld();
    all.push_back(world != nullptr ? world->setup.program : std::string());
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

bool SimProcess::GetEnv(const char* name, std::string* value) {
    auto it = env.find(name);
    if (it == env.end()) return false;
    *value = it->second;
    return true;
}

int SimProcess::Exec(const Text& program, const Text& commandLine) {
    execs.push_back(sim::Exec{program.Str(), commandLine.Str()});
    if (execAnswer) return execAnswer(program.Str(), commandLine.Str());
    return program.Empty() ? pc::dos_error::kFileNotFound : 0;
}

void SimProcess::Terminate(int exitCode) {
    Finish(Ending::kHalted, exitCode, std::string());
}

void SimProcess::NoteEnding(pc::Ending noted, const std::string& messageLine) {
    ending = pc::EndingWords(noted);
    if (noted == pc::Ending::kHalt && !messageLine.empty()) haltMessage += messageLine + "\n";
}

void SimProcess::LogLine(const std::string& line) {
    logLines += line + "\n";
    sim::Report("Log", logLines);
}

bool SimProcess::SoftwareInterrupt(uint8_t number, pc::Registers& regs) {
    if (interruptAnswer && interruptAnswer(number, regs)) return true;
    // A CGA's BIOS has no font service: the registers come back as they went in.
    return cga && number == 0x10 && regs.AH() == 0x11;
}

bool SimWiring::Wire(int portIndex, const pc::PassedLine& line) {
    World* world = TheWorld();
    bool sysopChose =
        world != nullptr && world->setup.sysopLine && portIndex == world->setup.callerPort - 1;
    std::string what = line.kind == pc::PassedLineKind::kStandardIo ? "stdio"
                       : line.kind == pc::PassedLineKind::kTerminal
                           ? "terminal " + std::to_string(line.handle)
                           : "socket " + std::to_string(line.handle);
    what += sysopChose ? " not wired" : " on COM" + std::to_string(portIndex + 1);
    sim::Report("PassedLine", what);
    return !sysopChose;
}

bool SimWiring::ReachesCaller(int portIndex) {
    World* world = TheWorld();
    return world != nullptr && world->setup.sysopLine && world->setup.lineReachesCaller &&
           portIndex == world->setup.callerPort - 1;
}

bool SimWiring::WireCallersTerminal(int portIndex) {
    World* world = TheWorld();
    if (world == nullptr || !world->setup.callersTerminal) return false;
    if (world->setup.sysopLine && portIndex == world->setup.callerPort - 1) return false;
    sim::Report("CallersTerminal", "on COM" + std::to_string(portIndex + 1));
    return true;
}

void CallerLine::Feed() {
    while (!queued.empty()) {
        size_t room = pc::UartReceiveRoom(port);
        if (room == 0) return;
        size_t count = room < queued.size() ? room : queued.size();
        size_t taken =
            pc::UartReceive(port, reinterpret_cast<const uint8_t*>(queued.data()), count);
        if (taken == 0) return;
        queued.erase(0, taken);
    }
}

}  // namespace sim::detail
