// A door session on the simulated PC for the supervision, chat and multitasker
// scenarios: one caller's configuration file and DOOR.SYS, and small helpers for what
// the caller receives and when the status bar is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doorlib/terminal/DoorOutput.h"
#include "platform/Bios.h"
#include "platform/sim/Sim.h"

namespace scenario {

struct Caller {
    int32_t baud = 2400;  // 0: a local session, no port
    int16_t minutes = 60;
    bool ansi = true;
    std::string name = "JOHN DOE";
    int16_t security = 10;
};

// The configuration names DOOR.SYS in C:\, which holds the caller.
inline sim::Setup DoorSetup(const Caller& caller = {}) {
    sim::Setup setup;
    setup.args = {"DOOR.CFG"};
    setup.files["DOOR.CFG"] = "GAP\r\nC:\\\r\nline three\r\nline four\r\n0\r\n";
    std::vector<std::string> lines(38, "");
    lines[0] = caller.baud != 0 ? "COM1:" : "COM0:";
    lines[1] = std::to_string(caller.baud);
    lines[2] = "8";
    lines[3] = "1";
    lines[9] = caller.name;
    lines[10] = "SPRINGFIELD";
    lines[11] = "555-1234";
    lines[14] = std::to_string(caller.security);
    lines[18] = std::to_string(caller.minutes);
    lines[19] = caller.ansi ? "GR" : "NG";
    lines[35] = caller.name;
    lines[37] = "N";
    std::string doorSys;
    for (const std::string& line : lines) doorSys += line + "\r\n";
    setup.files["DOOR.SYS"] = doorSys;
    setup.callerPort = caller.baud != 0 ? 1 : 0;
    return setup;
}

inline std::string Bytes(const Text& t) {
    return t.Str();
}
inline std::string Colour(int attr) {
    return AnsiColorString(static_cast<int16_t>(attr)).Str();
}
inline std::string Goto(int x, int y) {
    return "\x1B[" + std::to_string(y) + ";" + std::to_string(x) + "H";
}

inline size_t Count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

// Inside a scenario: every status bar draw (it hides the cursor with INT 10h, CX=2000h)
// is reported as "draw.N" = the simulated ms. Other interrupts are left to the platform.
inline void RecordStatusBarDraws() {
    static int draws = 0;
    sim::AnswerInterrupts([](uint8_t number, pc::Registers& regs) {
        if (number == 0x10 && regs.AH() == 0x01 && regs.cx == 0x2000) {
            sim::Report("draw." + std::to_string(draws++), std::to_string(sim::NowMs()));
        }
        return false;
    });
}

// In the parent: the reported draw times in order.
inline std::vector<uint64_t> DrawTimes(const sim::Result& r) {
    std::vector<uint64_t> times;
    for (int i = 0; r.Reported("draw." + std::to_string(i)); ++i) {
        times.push_back(std::stoull(r.Value("draw." + std::to_string(i))));
    }
    return times;
}

// A screen of letters (rows 1-23) whose attribute changes every few cells; oneAttribute
// gives 07h everywhere. Rows 24-25 are left alone.
inline void FillPattern(uint8_t* screen, bool oneAttribute) {
    for (int cell = 0; cell < 23 * 80; ++cell) {
        screen[cell * 2] = static_cast<uint8_t>('A' + cell % 26);
        screen[cell * 2 + 1] = oneAttribute ? 0x07 : static_cast<uint8_t>(0x10 + cell / 7 % 3);
    }
}

// What the caller receives when a saved screen is repainted with the colours fg/bg and
// the cursor at x, y.
inline std::string RepaintBytes(const uint8_t* screen, bool ansi, int fg, int bg, int x, int y) {
    std::string colour = ansi ? Colour(bg * 16 + fg) : "";
    std::string out = colour + (ansi ? "\x1B[2J\x1B[H" : "\f");
    uint8_t last = 0;
    for (int row = 1; row <= 23; ++row) {
        for (int column = 1; column <= (row == 23 ? 78 : 80); ++column) {
            int at = (row - 1) * 160 + (column - 1) * 2;
            if (ansi && screen[at + 1] != last) {
                last = screen[at + 1];
                out += Colour(last);
            }
            out += static_cast<char>(screen[at]);
        }
    }
    return out + colour + " \b" + (ansi ? Goto(x, y) : "");
}

}  // namespace scenario
