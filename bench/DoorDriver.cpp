// door_driver: whole-process figures of the real door, each a median over repeated runs
// beside a baseline measured in the same run: idle cost, key-to-reply latency, start-up,
// peak memory, a hundred waiting nodes, and the library's other waits (through
// wait_probe). Also hosts the baseline programs (echo, replay, busy) as modes of its own.
//
//   door_driver --beckon B --probe P --example DIR [--idle-seconds 10] [--runs 3]
//               [--samples 200] [--nodes 100]
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/Baselines.h"
#include "bench/Proc.h"
#include "bench/Session.h"
#include "bench/Stats.h"

namespace bench {

namespace {

const std::string kPrompt = "< ENTER >";
const std::string kReadyByte(1, '\x01');
const std::string kAnswerByte(1, '\x02');
const std::string kEchoReady(1, kBaselineReady);

struct Settings {
    Programs programs;
    double idleSeconds = 10;
    double waitSeconds = 5;
    int runs = 3;
    int samples = 200;
    int waitSamples = 20;
    int nodes = 100;
};

std::mt19937 random{12345};

void Pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A quiet gap before an event, at a random phase of the door's own sleeps.
void Gap() { Pause(std::uniform_real_distribution<double>(0.010, 0.040)(random)); }

struct Rate {
    double cpu = 0;      // CPU seconds per wall second
    double wakeups = 0;  // per second
};

Rate Measure(const std::vector<pid_t>& pids, double seconds) {
    Usage before = SampleUsage(pids);
    double start = Now();
    Pause(seconds);
    Usage after = SampleUsage(pids);
    double wall = Now() - start;
    return {(after.cpuSeconds - before.cpuSeconds) / wall,
            static_cast<double>(after.wakeups - before.wakeups) / wall};
}

std::vector<std::string> Door(const Settings& s) { return {s.programs.beckon, "BECKON.CFG"}; }
std::vector<std::string> Mode(const Settings& s, const char* mode) {
    return {s.programs.driver, mode, "%LINE%"};
}

void Fail(const char* what) {
    std::printf("  (%s failed: the figure is left out)\n", what);
    std::fflush(stdout);
}

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

std::string Micros(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f us", seconds * 1e6);
    return text;
}

double busyCpu = 0;  // the busy loop's CPU per second, for the hundred nodes

// 1. The door at its prompt against a literal polling wait.
void IdleFigure(const Settings& s) {
    std::printf("\n1. Idle at \"< ENTER >\" (caller on a pty, no sysop screen), %d runs of %.0f s\n",
                s.runs, s.idleSeconds);
    std::vector<double> cpu, wakes, busy, busyWakes;
    int threads = 0;
    for (int run = 0; run < s.runs; ++run) {
        Session door;
        if (!door.Start(s.programs, Door(s), Wire::kPty, kPrompt)) return Fail("door start");
        Rate r = Measure({door.Pid()}, s.idleSeconds);
        threads = SampleUsage(door.Pid()).threads;
        cpu.push_back(r.cpu);
        wakes.push_back(r.wakeups);
        WriteAll(door.Fd(), "\r");
        door.Finish(5);

        Session loop;
        if (!loop.Start(s.programs, Mode(s, "busy"), Wire::kPty, kEchoReady)) {
            return Fail("busy loop start");
        }
        Rate b = Measure({loop.Pid()}, 2);
        busy.push_back(b.cpu);
        busyWakes.push_back(b.wakeups);
    }
    busyCpu = Median(busy);
    std::printf("   door:              %8.4f%% of a core, %6.1f wake-ups/s (%d threads)\n",
                Median(cpu) * 100, Median(wakes), threads);
    std::printf("   busy-polling loop: %8.4f%% of a core, %6.1f wake-ups/s\n", busyCpu * 100,
                Median(busyWakes));
    std::printf("   door / busy loop:  %8.5f\n", busyCpu > 0 ? Median(cpu) / busyCpu : 0);
    std::printf("   target below 0.1%% and at most 20 wake-ups/s: %s\n",
                Verdict(Median(cpu) < 0.001 && Median(wakes) <= 20));
}

// 2. Key to first reply byte: a fresh door per key, interleaved with an echo program
// that stays up on a line of the same kind.
void LatencyFigure(const Settings& s, Wire wire, std::vector<double>* echoHwm) {
    const char* name = wire == Wire::kPty ? "pty" : "TCP socket";
    std::printf("\n2. Key to first reply byte on a %s, %d keys each\n", name, s.samples);
    Session echo;
    if (!echo.Start(s.programs, Mode(s, "echo"), wire, kEchoReady)) return Fail("echo start");
    std::vector<double> door, baseline;
    for (int i = 0; i < s.samples; ++i) {
        Session d;
        if (!d.Start(s.programs, Door(s), wire, kPrompt)) return Fail("door start");
        Gap();
        double sent = Now();
        WriteAll(d.Fd(), "\r");
        double replied = WaitFirstByte(d.Fd(), 5, nullptr);
        if (replied < 0) return Fail("door reply");
        door.push_back(replied - sent);
        d.Finish(5);

        Gap();
        sent = Now();
        WriteAll(echo.Fd(), "k");
        replied = WaitFirstByte(echo.Fd(), 5, nullptr);
        if (replied < 0) return Fail("echo reply");
        baseline.push_back(replied - sent);
    }
    echoHwm->push_back(static_cast<double>(PeakResidentKb(echo.Pid())));
    double ratio = Median(baseline) > 0 ? Median(door) / Median(baseline) : 0;
    std::printf("   door:  median %8s, 99th percentile %8s\n", Micros(Median(door)).c_str(),
                Micros(Quantile(door, 0.99)).c_str());
    std::printf("   echo:  median %8s, 99th percentile %8s\n", Micros(Median(baseline)).c_str(),
                Micros(Quantile(baseline, 0.99)).c_str());
    std::printf("   door / echo (medians): %.2fx\n", ratio);
    std::printf("   target median within 1.3x of echo and 99th percentile below 2 ms: %s\n",
                Verdict(ratio <= 1.3 && Quantile(door, 0.99) < 0.002));
}

// 3 and 5. Exec to the last byte of the box, against a program that writes the box's
// bytes to the same kind of line; and the door's peak resident size at its prompt.
void StartupAndMemoryFigure(const Settings& s, const std::vector<double>& echoHwm) {
    int runs = 30;
    std::printf("\n3. Start-up: exec to the last byte of the box on a pty, %d runs\n", runs);
    std::vector<double> door, replay, hwm, anon, file;
    std::string box;
    for (int i = 0; i < runs; ++i) {
        Session d;
        if (!d.Start(s.programs, Door(s), Wire::kPty, kPrompt)) return Fail("door start");
        door.push_back(d.SecondsToReady());
        hwm.push_back(static_cast<double>(PeakResidentKb(d.Pid())));
        anon.push_back(static_cast<double>(StatusKb(d.Pid(), "RssAnon")));
        file.push_back(static_cast<double>(StatusKb(d.Pid(), "RssFile")));
        if (box.empty()) box = d.Seen().substr(0, d.Seen().find(kPrompt) + kPrompt.size());
        WriteAll(d.Fd(), "\r");
        d.Finish(5);

        std::string boxFile = "/tmp/beckon-bench-box-" + std::to_string(getpid());
        std::ofstream(boxFile, std::ios::binary) << box;
        Session r;
        std::vector<std::string> argv = Mode(s, "replay");
        argv.push_back(boxFile);
        if (!r.Start(s.programs, argv, Wire::kPty, kPrompt)) return Fail("replay start");
        replay.push_back(r.SecondsToReady());
        r.Finish(5);
        unlink(boxFile.c_str());
    }
    double ratio = Median(replay) > 0 ? Median(door) / Median(replay) : 0;
    std::printf("   door:                       median %8s (%zu bytes on the line)\n",
                Micros(Median(door)).c_str(), box.size());
    std::printf("   program writing those bytes: median %8s\n", Micros(Median(replay)).c_str());
    std::printf("   door / baseline: %.2fx; target within 2x: %s\n", ratio, Verdict(ratio <= 2));

    std::printf("\n5. Memory: peak resident size (VmHWM) at the prompt, %d runs\n", runs);
    std::printf("   door:  median %.0f kB (of which anonymous %.0f kB, file-backed %.0f kB)\n",
                Median(hwm), Median(anon), Median(file));
    std::printf("   echo program on the same line: %.0f kB\n", Median(echoHwm));
    std::printf("   target at most 3 MB (3072 kB): %s\n", Verdict(Median(hwm) <= 3072));
}

// 6. A hundred doors waiting at once.
void ManyNodesFigure(const Settings& s) {
    std::printf("\n6. %d doors waiting at \"< ENTER >\" at once, %.0f s\n", s.nodes, s.idleSeconds);
    std::vector<std::unique_ptr<Session>> doors;
    std::vector<pid_t> pids;
    for (int i = 0; i < s.nodes; ++i) {
        auto d = std::make_unique<Session>();
        if (!d->Start(s.programs, Door(s), Wire::kPty, kPrompt)) return Fail("door start");
        pids.push_back(d->Pid());
        doors.push_back(std::move(d));
    }
    Pause(1);
    Rate r = Measure(pids, s.idleSeconds);
    for (auto& d : doors) WriteAll(d->Fd(), "\r");
    for (auto& d : doors) d->Finish(5);
    std::printf("   all together: %.3f%% of one core, %.0f wake-ups/s (%.2f per door)\n",
                r.cpu * 100, r.wakeups, r.wakeups / s.nodes);
    std::printf("   one busy-polling loop (figure 1): %.1f%% of one core\n", busyCpu * 100);
    std::printf("   target below 5%% of one core together: %s\n", Verdict(r.cpu < 0.05));
}

struct WaitCase {
    const char* mode;
    const char* what;
    std::string ready;  // on the line once the probe waits
    std::string event;  // what ends the wait ("" when nothing does)
    std::string setUp;  // sent after ready to put the probe into the wait
};

// 7. The library's other waits on the host back ends, each held with nothing happening,
// then ended by its event: CPU, wake-ups, and event to the probe's answer.
void WaitFigures(const Settings& s, Wire wire) {
    std::printf("\n7. The other waits (wait_probe, caller on a %s), %.0f s each, then %d events"
                " each\n",
                wire == Wire::kPty ? "pty" : "TCP socket", s.waitSeconds, s.waitSamples);
    std::printf("   %-42s %10s %11s %12s %12s\n", "wait", "% of core", "wake-ups/s",
                "event median", "99th pct");
    const std::vector<WaitCase> cases = {
        {"xoff", "ComSendByte, XOFF until XON", kReadyByte, "\x11", "\x13"},
        {"cts", "ComSendByte, CTS low until it rises", kReadyByte, "c", "h"},
        {"transmit", "ComSendByte, transmitter full", kReadyByte, "", ""},
        {"reply", "WaitReplyByte (ANSI answer)", kReadyByte, "k", ""},
        {"linechat", "line chat loop", "Chat mode entered", "k", ""},
        {"splitchat", "split-screen chat loop", " Chat Mode ", "k", ""},
        {"delay", "DosDelay", kReadyByte, "", ""},
    };
    for (const WaitCase& c : cases) {
        // The CTS line is a pseudo-terminal of the probe's own.
        if (wire == Wire::kSocket && std::string(c.mode) == "cts") continue;
        Session p;
        if (!p.Start(s.programs, {s.programs.probe, c.mode}, wire, c.ready)) {
            Fail(c.mode);
            continue;
        }
        WriteAll(p.Fd(), c.setUp);
        Pause(0.5);
        Rate r = Measure({p.Pid()}, s.waitSeconds);
        std::vector<double> latency;
        for (int i = 0; !c.event.empty() && i < s.waitSamples; ++i) {
            if (i > 0) {
                // Back into the wait: the probe says it is ready again.
                if (c.ready == kReadyByte && !ReadUntil(p.Fd(), kReadyByte, 5, &p.Seen())) break;
                p.Seen().clear();
                WriteAll(p.Fd(), c.setUp);
            }
            Gap();
            Drain(p.Fd());
            double sent = Now();
            WriteAll(p.Fd(), c.event);
            std::string got;
            double answered = WaitFirstByte(p.Fd(), 5, &got);
            if (answered < 0) break;
            latency.push_back(answered - sent);
            p.Seen() = got;
        }
        if (c.event.empty()) {
            std::printf("   %-42s %10.4f %11.1f %12s %12s\n", c.what, r.cpu * 100, r.wakeups,
                        "-", "-");
        } else {
            std::printf("   %-42s %10.4f %11.1f %12s %12s\n", c.what, r.cpu * 100, r.wakeups,
                        Micros(Median(latency)).c_str(), Micros(Quantile(latency, 0.99)).c_str());
        }
        std::fflush(stdout);
    }
}

int DriverMain(int argc, char** argv) {
    Settings s;
    s.programs.driver = argv[0];
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        std::string value = argv[i + 1];
        if (option == "--beckon") s.programs.beckon = value;
        if (option == "--probe") s.programs.probe = value;
        if (option == "--example") s.programs.example = value;
        if (option == "--idle-seconds") s.idleSeconds = std::stod(value);
        if (option == "--wait-seconds") s.waitSeconds = std::stod(value);
        if (option == "--runs") s.runs = std::stoi(value);
        if (option == "--samples") s.samples = std::stoi(value);
        if (option == "--nodes") s.nodes = std::stoi(value);
    }
    if (s.programs.beckon.empty() || s.programs.probe.empty() || s.programs.example.empty()) {
        std::fprintf(stderr, "usage: door_driver --beckon B --probe P --example DIR\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Whole-process figures (%u CPUs, load average at start: ", std::thread::hardware_concurrency());
    std::ifstream load("/proc/loadavg");
    std::string one;
    load >> one;
    std::printf("%s)\n", one.c_str());

    std::vector<double> echoHwm;
    IdleFigure(s);
    LatencyFigure(s, Wire::kPty, &echoHwm);
    LatencyFigure(s, Wire::kSocket, &echoHwm);
    StartupAndMemoryFigure(s, echoHwm);
    ManyNodesFigure(s);
    WaitFigures(s, Wire::kPty);
    return 0;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "echo" && argc > 2) return bench::EchoMain(argv[2]);
    if (mode == "replay" && argc > 3) return bench::ReplayMain(argv[2], argv[3]);
    if (mode == "busy" && argc > 2) return bench::BusyMain(argv[2]);
    return bench::DriverMain(argc, argv);
}
