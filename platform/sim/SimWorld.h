// Inside a scenario's child process: the simulated back ends, the script and the record
// the parent gets back.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backends.h"
#include "platform/Line.h"
#include "platform/host/files/HostFiles.h"
#include "platform/sim/Sim.h"

namespace sim::detail {

struct Failure {
    std::string file;
    int line = 0;
    std::string message;
};

// What goes back through the pipe.
struct Outcome {
    Result result;
    std::vector<Failure> failures;
};

std::string Serialize(const Outcome& outcome);
bool Deserialize(const std::string& bytes, Outcome* outcome);

// Time moves only in SleepUntil and Delay.
class SimClock : public pc::Clock {
  public:
    static constexpr uint64_t kBase = 1000000000ULL;

    uint64_t MonotonicNanos() override { return kBase + now_; }
    pc::DosTime TimeOfDay() override { return TimeNow(); }
    void SleepUntil(uint64_t deadlineNanos) override;
    void Wake() override { wake_ = true; }
    void Delay(uint64_t deadlineNanos) override;

    void Start(const pc::DosTime& start, uint64_t maxNanos);
    uint64_t Now() const { return now_; }
    void SetTimeOfDay(uint8_t hour, uint8_t minute, uint8_t second);
    void At(uint64_t nanos, std::function<void()> action);
    void OnIdle(std::function<void()> action) { onIdle_.push_back(std::move(action)); }

  private:
    pc::DosTime TimeNow() const;
    void Advance(uint64_t target);
    void RunDue();
    std::string Describe() const;

    uint64_t now_ = 0;
    uint64_t max_ = 0;
    int64_t startCentis_ = 0;
    int64_t shiftCentis_ = 0;
    std::atomic<bool> wake_{false};
    std::multimap<uint64_t, std::function<void()>> events_;
    std::deque<std::function<void()>> onIdle_;
};

class SimDisplay : public pc::Display {
  public:
    void Refresh() override {}
    void Bell() override { ++bells; }
    void Teletype(uint8_t ch) override { console += static_cast<char>(ch); }
    bool HasKeyboard() override { return keyboard; }

    bool keyboard = true;
    int bells = 0;
    std::string console;
};

class SimProcess : public pc::Process {
  public:
    std::vector<std::string> Arguments() override;
    bool GetEnv(const char* name, std::string* value) override;
    int Exec(const Text& program, const Text& commandLine) override;
    [[noreturn]] void Terminate(int exitCode) override;
    void NoteEnding(pc::Ending ending, const std::string& messageLine) override;
    // Each line is reported under "Log", the lines so far ended by "\n".
    void LogLine(const std::string& line) override;
    bool SoftwareInterrupt(uint8_t number, pc::Registers& regs) override;
    uint8_t StartupVideoMode() override { return videoMode; }

    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    uint8_t videoMode = 3;
    bool cga = false;
    std::vector<sim::Exec> execs;
    std::string ending;
    std::string haltMessage;
    std::string logLines;
    std::function<int(const std::string&, const std::string&)> execAnswer;
    std::function<bool(uint8_t, pc::Registers&)> interruptAnswer;
};

// The caller at the far end of the line: records what it receives, sends what the test
// scripts as fast as the UART takes it.
class CallerLine : public pc::Line {
  public:
    void Open() override { opened = true; }
    bool TransmitRoom() override { return !blocked; }
    void Transmit(uint8_t byte) override { received += static_cast<char>(byte); }
    void SetSpeed(uint32_t bitsPerSecond, uint8_t lineControl) override {
        speed = bitsPerSecond;
        framing = lineControl;
    }
    void SetModemControl(bool dtrOn, bool rtsOn) override {
        dtr = dtrOn;
        rts = rtsOn;
    }
    pc::ModemLines Modem() override { return pc::ModemLines{cts, true, carrier, false}; }
    const char* CharsetName() override { return charset.c_str(); }

    // Moves queued bytes into the UART while it has room.
    void Feed();

    int port = 0;
    bool opened = false;
    bool blocked = false;
    bool cts = true;
    bool carrier = true;
    bool dtr = false, rts = false;
    uint32_t speed = 0;
    uint8_t framing = 0;
    std::string received;
    std::string queued;
    std::string charset;
};

// Passed connections are recorded; the caller's port stays the simulated caller's.
class SimWiring : public pc::LineWiring {
  public:
    bool Wire(int portIndex, const pc::PassedLine& line) override;
    bool ReachesCaller(int portIndex) override;
    bool WireCallersTerminal(int portIndex) override;
};

struct World {
    Setup setup;
    SimClock clock;
    SimDisplay display;
    SimProcess process;
    CallerLine caller;
    SimWiring wiring;
    std::unique_ptr<pc::host::HostFiles> files;
    std::map<std::string, std::string> values;
    std::vector<Access> ports;
    bool tracing = false;
    int resultFd = -1;
    bool finished = false;
};

World* TheWorld();
void SetWorld(World* world);

enum class Ending { kHalted, kReturned, kCrashed };
// Sends the outcome to the parent and ends the child.
[[noreturn]] void Finish(Ending ending, int exitCode, const std::string& failure);

}  // namespace sim::detail
