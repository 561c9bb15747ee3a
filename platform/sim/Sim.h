// The simulated PC for tests: a clock the test moves, a keyboard queue, an in-memory caller
// line, files in a fresh temporary folder, halts captured with their exit code.
//
// Every scenario runs in a child process (fresh library state, as a DOS program starts
// with), and its outcome comes back to the test as a Result:
//
//   sim::Setup setup;
//   setup.args = {"CONFIG.CFG"};
//   setup.files["CONFIG.CFG"] = "GAP\r\nC:\\\r\n";
//   sim::Result r = sim::Run(setup, [] {
//       sim::OnIdle([] { sim::CallerSends("\r"); });  // when the door first waits
//       BeckonMain();
//   });
//   EXPECT_EQ(r.exitCode, 0);
//
// Time moves only when the program waits: an idle poll jumps the clock to the next tick,
// second or scripted event, so three idle minutes take microseconds; DosDelay moves it by
// the delay. A wait that nothing scripted can end ("waited forever"), a clock past
// maxSimulatedSeconds, a signal or the wall-clock limit end the scenario as crashed.
// GoogleTest expectations inside the body are reported back to the parent.
//
// Drive C is a fresh temporary folder, also the current directory, removed afterwards.
// The caller's bytes go into the UART as fast as its FIFO takes them (the rest wait and
// follow as the driver empties it); the IRQ is delivered at once when interrupts are
// enabled, else at EnableInterrupts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Bios.h"
#include "platform/Dos.h"

namespace sim {

struct Setup {
    // Command-line parameters (without the program name).
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // Files to create before the run, by relative host path inside drive C's folder
    // (which is also the current directory); contents are bytes.
    std::map<std::string, std::string> files;
    pc::DosTime start{10, 0, 0, 0};
    uint8_t videoMode = 3;
    // A CGA without the EGA/VGA video BIOS (the console then starts with SnowCheck on).
    bool cga = false;
    // COM port (1-4) the simulated caller is wired to; 0 for none.
    int callerPort = 1;
    bool carrier = true;
    bool cts = true;
    // The character set the caller's line says it sends ("" for one that translates
    // nothing), as a host line that translates for a UTF-8 terminal says "UTF-8".
    std::string callerCharset;
    // A sysop keyboard is present.
    bool keyboard = true;
    // The sysop chose the caller's port's line (as a DOORLIB_COMn setting does): a
    // connection the BBS passes is not wired in its place. With lineReachesCaller, that
    // line is a caller's connection by its nature (standard I/O, an inherited socket).
    bool sysopLine = false;
    bool lineReachesCaller = false;
    // The terminal the program runs on is a caller's (a BBS started it as that terminal's
    // session leader): a local session is wired to it where the sysop chose no line.
    bool callersTerminal = false;
    // Stop the scenario (a failure) when the simulated clock passes this many seconds.
    uint32_t maxSimulatedSeconds = 48 * 3600;
    // Kill the scenario (crashed) when it runs longer than this in real time.
    uint32_t maxWallSeconds = 60;
    // ParamStr(0).
    std::string program = "C:\\DOOR\\BECKON.EXE";
    // A crashed scenario is also a failure of the test (off for tests of crashes).
    bool failOnCrash = true;
};

struct Access {
    bool write;
    uint16_t port;
    uint8_t value;
};

struct Exec {
    std::string program;
    std::string commandLine;
};

struct Result {
    bool halted = false;                  // ended through DosHalt
    int exitCode = -1;                    // the halt's exit code
    bool returned = false;                // the body returned without halting
    bool crashed = false;                 // the child died (signal) or exceeded its limits
    std::string failure;                  // why, when crashed
    std::string caller;                   // every byte the caller received
    std::string console;                  // every byte the console's teletype wrote
    std::array<uint8_t, 4000> screen{};   // video memory of the display segment at the end
    int cursorColumn = 0, cursorRow = 0;  // absolute, 1-based
    int windowTop = 0, windowBottom = 0;
    uint8_t attr = 0;
    uint64_t elapsedMs = 0;     // simulated time from start to end
    std::vector<Access> ports;  // with TracePorts(true)
    std::vector<Exec> execs;    // programs DosExec was asked to run
    int bells = 0;              // console bells sounded
    bool lineOpened = false;    // the program raised DTR on the caller's port
    // Why the program said it ended (pc::EndingWords: "key", "carrier lost", "halt", ...;
    // "" when it said nothing), and a halt's message, its lines ended by "\n" (code page
    // 437, as the console shows it, without the bells).
    std::string ending;
    std::string haltMessage;

    // Row y (1-25) of the final screen as characters.
    std::string Row(int y) const;
    uint8_t Char(int x, int y) const { return screen[(y - 1) * 160 + (x - 1) * 2]; }
    uint8_t Attr(int x, int y) const { return screen[(y - 1) * 160 + (x - 1) * 2 + 1]; }

    // The last value the scenario reported under name (Report). A name it never reported
    // fails the test and reads as "", so a check for "" cannot pass by a scenario that
    // ended before it got to its report.
    std::string Value(const std::string& name) const;
    // Whether the scenario reported name at all.
    bool Reported(const std::string& name) const;
    // Every reported value; for the runner that carries them from the scenario.
    const std::map<std::string, std::string>& Reports() const { return reports_; }
    void SetReport(const std::string& name, const std::string& value) { reports_[name] = value; }

  private:
    std::map<std::string, std::string> reports_;
};

Result Run(const Setup& setup, const std::function<void()>& body);

// --- inside a scenario ---------------------------------------------------------------

// Scripted events. At runs when the simulated clock reaches ms after the start (also
// during a DosDelay); OnIdle actions run one each, in order, at the program's successive
// idle waits (an idle sleep or ReadKey waiting), before the clock moves. An action that
// brings a key, a byte or a line change ends that wait without moving the clock.
void At(uint64_t ms, std::function<void()> action);
void OnIdle(std::function<void()> action);

uint64_t NowMs();
void SetTimeOfDay(uint8_t hour, uint8_t minute, uint8_t second);

void Key(uint8_t ascii);
void ExtendedKey(uint8_t scanCode);
void Keys(const std::string& text);
void EndKeyboard();

void CallerSends(const std::string& bytes);
std::string CallerReceived();  // everything so far
void ClearCallerReceived();
void SetCarrier(bool present);
void SetCts(bool on);
// The line takes no more bytes (transmitter stays full) until set back.
void SetTransmitBlocked(bool blocked);

// The caller's line as the program set it up (0 until it did).
uint32_t CallerBitsPerSecond();
uint8_t CallerLineControl();
bool CallerDtr();
bool CallerRts();

// Runs a DosExec instead of the default (a program that is not empty runs and returns 0;
// an empty one cannot run: 2). Every call is also recorded in Result::execs.
void AnswerExec(
    std::function<int(const std::string& program, const std::string& commandLine)> answer);

// Software interrupt answers in place of plain DOS.
void AnswerInterrupts(std::function<bool(uint8_t number, pc::Registers& regs)> answer);
// Record every port access in Result::ports.
void TracePorts(bool on);

// A value for the parent to check. The simulation reports "PassedLine" ("stdio",
// "terminal N", "socket N", and " on COMn" or " not wired") for each connection the program
// asks to wire.
void Report(const std::string& name, const std::string& value);

// Screen row y (1-25) of the display now, as characters.
std::string ScreenRow(int y);

}  // namespace sim
