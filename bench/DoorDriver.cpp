// door_driver: whole-process figures of the real door, each a median over repeated runs
// beside a baseline measured in the same run: idle cost, key-to-reply latency, start-up,
// peak memory, a hundred waiting nodes, each of the library's waits (through wait_probe),
// the caller's character set (UTF-8 beside code page 437), and the lean figures: system
// calls a session, resident size with standard error on the caller's pty, and a 1 MB ANSI
// file's bulk output. The baselines are the C floor's modes (bench/floor/line_floor.c):
// echo, replay, busy, session and bulk.
//
//   door_driver --beckon B --probe P --doorwatch W --floor F --example DIR
//               [--idle-seconds 10] [--runs 3] [--samples 200] [--nodes 100]
//               [--wait-seconds 2] [--wait-runs 3] [--wait-samples 100] [--startup-runs 30]
//               [--charset-rounds 30] [--bulk-rounds 10] [--only 123456789]
//               [--cpus HARNESS,PROGRAMS | none]
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/Child.h"
#include "bench/Proc.h"
#include "bench/Session.h"
#include "bench/Stats.h"
#include "bench/Watcher.h"

namespace bench {

namespace {

const std::string kPrompt = "< ENTER >";
const std::string kReadyByte(1, '\x01');
// What the C floor sends once its line is up.
const std::string kFloorReady(1, 'E');

struct Settings {
    Programs programs;
    double idleSeconds = 10;
    int runs = 3;
    int samples = 200;
    int nodes = 100;
    double waitSeconds = 2;
    int waitRuns = 3;
    int waitSamples = 100;
    int startupRuns = 30;
    int charsetRounds = 30;
    int bulkRounds = 10;
    std::string only;  // figure numbers to run, e.g. "27"; empty for all
    // The harness and the programs each on a CPU of its own (the last two), so neither
    // waits on the other for a processor and each key takes the same way across CPUs.
    bool cpus = std::thread::hardware_concurrency() >= 4;
    int harnessCpu = static_cast<int>(std::thread::hardware_concurrency()) - 1;
    int programCpu = static_cast<int>(std::thread::hardware_concurrency()) - 2;
    bool Want(char figure) const { return only.empty() || only.find(figure) != std::string::npos; }
};

std::mt19937 random{12345};

// Every door of the run puts its watch socket here (DOORLIB_WATCH_DIR), unless told not to.
std::string watchFolder;

// A watch folder of one door's own, so that the socket in it is that door's.
struct OwnWatchFolder {
    std::string path;
    OwnWatchFolder() {
        char name[] = "/tmp/beckon-bench-watch-XXXXXX";
        if (mkdtemp(name) != nullptr) path = name;
    }
    ~OwnWatchFolder() { RemoveFolder(path); }
    OwnWatchFolder(const OwnWatchFolder&) = delete;
    OwnWatchFolder& operator=(const OwnWatchFolder&) = delete;
};

// doorwatch attached to the door on node 1 once its socket in folder listens; false when
// it could not be.
bool AttachWatcher(const Settings& s, const std::string& folder, Watcher* watcher) {
    std::string socket = folder + "/node1.sock";
    double deadline = Now() + 5;
    struct stat st {};
    while (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        if (Now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return watcher->Attach(s.programs.doorwatch, folder, socket);
}

void Pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A quiet gap before an event, at a random phase of the door's own sleeps.
void Gap() {
    Pause(std::uniform_real_distribution<double>(0.010, 0.040)(random));
}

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

// Medians of several measuring windows in a row.
Rate MeasureWindows(const std::vector<pid_t>& pids, double seconds, int windows) {
    std::vector<double> cpu, wakes;
    for (int i = 0; i < windows; ++i) {
        Rate r = Measure(pids, seconds);
        cpu.push_back(r.cpu);
        wakes.push_back(r.wakeups);
    }
    return {Median(cpu), Median(wakes)};
}

std::vector<std::string> Door(const Settings& s) {
    return {s.programs.beckon, "BECKON.CFG"};
}
std::vector<std::string> Floor(const Settings& s, const char* mode) {
    return {s.programs.floor, mode, "%LINE%"};
}

void Fail(const char* what) {
    std::printf("  (%s failed: the figure is left out)\n", what);
    std::fflush(stdout);
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Micros(double seconds) {
    return Format("%.0f us", seconds * 1e6);
}
std::string Percent(double share) {
    return Format("%.4f%%", share * 100);
}
std::string Ratio(double figure, double baseline) {
    if (baseline <= 0) return "-";
    double ratio = figure / baseline;
    // A tiny share reads better as one part in so many.
    if (ratio > 0 && ratio < 0.01) return Format("1/%.0f", 1 / ratio);
    return Format("%.2fx", ratio);
}

// One line of the closing table.
struct Row {
    std::string figure, door, baseline, baselineValue, ratio, target;
    bool met = false;
};
std::vector<Row> summary;

void Add(Row row) {
    summary.push_back(std::move(row));
}

Rate busy;      // the busy-polling loop, for the waits and the hundred nodes
Rate doorIdle;  // the door at its prompt, for the table of waits

// 1. The door at its prompt against a literal polling wait.
void IdleFigure(const Settings& s) {
    std::printf(
        "\n1. Idle at \"< ENTER >\" (caller on a pty; headless, with a sysop screen, without a "
        "watch"
        " socket, with doorwatch attached), %d runs"
        " of %.0f s\n",
        s.runs, s.idleSeconds);
    std::vector<double> cpu, wakes, screenCpu, screenWakes, busyCpu, busyWakes;
    std::vector<double> offCpu, offWakes, watchedCpu, watchedWakes, watcherCpu, watcherWakes;
    int threads = 0;
    for (int run = 0; run < s.runs; ++run) {
        Session door;
        if (!door.Start(s.programs, Door(s), Wire::kPty, kPrompt)) return Fail("door start");
        Pause(0.5);
        Rate r = Measure({door.Pid()}, s.idleSeconds);
        threads = SampleUsage(door.Pid()).threads;
        cpu.push_back(r.cpu);
        wakes.push_back(r.wakeups);
        WriteAll(door.Fd(), "\r");
        door.Finish(5);

        Session watched;
        watched.WithSysopScreen();
        if (!watched.Start(s.programs, Door(s), Wire::kPty, kPrompt)) {
            return Fail("door start with a sysop screen");
        }
        Pause(0.5);
        Drain(watched.SysopFd());
        Rate w = Measure({watched.Pid()}, s.idleSeconds);
        screenCpu.push_back(w.cpu);
        screenWakes.push_back(w.wakeups);
        WriteAll(watched.Fd(), "\r");
        watched.Finish(5);

        // The same door without a watch socket, and with one doorwatch attached.
        Session off;
        off.WithEnv("DOORLIB_WATCH_DIR", "none");
        if (!off.Start(s.programs, Door(s), Wire::kPty, kPrompt)) {
            return Fail("door start without a watch socket");
        }
        Pause(0.5);
        Rate o = Measure({off.Pid()}, s.idleSeconds);
        offCpu.push_back(o.cpu);
        offWakes.push_back(o.wakeups);
        WriteAll(off.Fd(), "\r");
        off.Finish(5);

        Session attached;
        OwnWatchFolder own;
        attached.WithEnv("DOORLIB_WATCH_DIR", own.path);
        if (!attached.Start(s.programs, Door(s), Wire::kPty, kPrompt)) return Fail("door start");
        Watcher watcher;
        if (!AttachWatcher(s, own.path, &watcher)) return Fail("doorwatch attach");
        Pause(0.5);
        Usage doorBefore = SampleUsage(std::vector<pid_t>{attached.Pid()});
        Usage watcherBefore = SampleUsage(std::vector<pid_t>{watcher.Pid()});
        double start = Now();
        Pause(s.idleSeconds);
        Usage doorAfter = SampleUsage(std::vector<pid_t>{attached.Pid()});
        Usage watcherAfter = SampleUsage(std::vector<pid_t>{watcher.Pid()});
        double wall = Now() - start;
        watchedCpu.push_back((doorAfter.cpuSeconds - doorBefore.cpuSeconds) / wall);
        watchedWakes.push_back(static_cast<double>(doorAfter.wakeups - doorBefore.wakeups) / wall);
        watcherCpu.push_back((watcherAfter.cpuSeconds - watcherBefore.cpuSeconds) / wall);
        watcherWakes.push_back(static_cast<double>(watcherAfter.wakeups - watcherBefore.wakeups) /
                               wall);
        WriteAll(attached.Fd(), "\r");
        attached.Finish(5);

        Session loop;
        if (!loop.Start(s.programs, Floor(s, "busy"), Wire::kPty, kFloorReady)) {
            return Fail("busy loop start");
        }
        Rate b = Measure({loop.Pid()}, 2);
        busyCpu.push_back(b.cpu);
        busyWakes.push_back(b.wakeups);
    }
    busy = {Median(busyCpu), Median(busyWakes)};
    doorIdle = {Median(cpu), Median(wakes)};
    double doorCpu = doorIdle.cpu;
    double doorWakes = doorIdle.wakeups;
    std::printf("   door:              %9s of a core, %6.1f wake-ups/s (%d threads)\n",
                Percent(doorCpu).c_str(), doorWakes, threads);
    std::printf("   door, sysop screen on a pty of its own: %9s of a core, %6.1f wake-ups/s\n",
                Percent(Median(screenCpu)).c_str(), Median(screenWakes));
    std::printf(
        "   door, no watch socket (DOORLIB_WATCH_DIR=none): %9s of a core, %6.1f wake-ups/s\n",
        Percent(Median(offCpu)).c_str(), Median(offWakes));
    std::printf(
        "   door, one doorwatch attached: %9s of a core, %6.1f wake-ups/s"
        " (doorwatch itself: %s, %.1f/s)\n",
        Percent(Median(watchedCpu)).c_str(), Median(watchedWakes),
        Percent(Median(watcherCpu)).c_str(), Median(watcherWakes));
    std::printf("   busy-polling loop: %9s of a core, %6.1f wake-ups/s\n",
                Percent(busy.cpu).c_str(), busy.wakeups);
    Add({"1 idle CPU at < ENTER >", Percent(doorCpu), "busy-polling loop", Percent(busy.cpu),
         Ratio(doorCpu, busy.cpu), "below 0.1%", doorCpu < 0.001});
    Add({"1 idle CPU, sysop screen on", Percent(Median(screenCpu)), "busy-polling loop",
         Percent(busy.cpu), Ratio(Median(screenCpu), busy.cpu), "below 0.1%",
         Median(screenCpu) < 0.001});
    // Nobody attached: the listening socket costs no wake-up and nothing measurable.
    Add({"1 idle CPU, nobody watching", Percent(doorCpu), "no watch socket",
         Percent(Median(offCpu)), Ratio(doorCpu, Median(offCpu)), "the same",
         doorCpu < 0.001 && doorWakes <= Median(offWakes) + 0.2});
    Add({"1 idle CPU, doorwatch attached", Percent(Median(watchedCpu)), "nobody watching",
         Percent(doorCpu), Ratio(Median(watchedCpu), doorCpu), "below 0.1%",
         Median(watchedCpu) < 0.001});
    Add({"1 idle wake-ups at < ENTER >", Format("%.1f/s", doorWakes), "busy-polling loop",
         Format("%.1f/s", busy.wakeups), "-", "at most 20/s", doorWakes <= 20});
    Add({"1 idle wake-ups, sysop screen", Format("%.1f/s", Median(screenWakes)),
         "busy-polling loop", Format("%.1f/s", busy.wakeups), "-", "at most 20/s",
         Median(screenWakes) <= 20});
    Add({"1 wake-ups, nobody watching", Format("%.1f/s", doorWakes), "no watch socket",
         Format("%.1f/s", Median(offWakes)), "-", "the same", doorWakes <= Median(offWakes) + 0.2});
    Add({"1 idle wake-ups, doorwatch", Format("%.1f/s", Median(watchedWakes)), "nobody watching",
         Format("%.1f/s", doorWakes), "-", "at most 20/s", Median(watchedWakes) <= 20});
}

// The two lines a BBS gives a door, on which the door meets its floor.
struct LineKind {
    Wire wire;
    const char* name;
};
const LineKind kBbsLines[2] = {{Wire::kForkedPty, "pty"}, {Wire::kPassedSocket, "socket"}};

// The floor's figures on a line, for the summary and the table of waits.
struct FloorFigures {
    std::vector<double> keys;  // its echo's first answers
    std::vector<double> hwm;   // its echo's peak resident size, kB
};
FloorFigures floors[2];

// 2. Key to first reply byte. The key ends the door, so each key goes to a door started
// for it; the floor is started afresh for its key in the same way, on the same kind of
// line, so both answer the first key of a new process. They take turns, the order
// swapped every key, so a slow moment of the machine falls on both alike.
void LatencyFigure(const Settings& s, const LineKind& line, FloorFigures* floor) {
    std::printf(
        "\n2. Key to first reply byte on a %s (%s), %d keys each, a fresh process per key, the"
        " door and the C floor in turn\n",
        line.name,
        line.wire == Wire::kForkedPty ? "forked on it as a BBS runs a native door"
                                      : "passed as descriptor 3",
        s.samples);
    bool pty = line.wire == Wire::kForkedPty;
    std::vector<double> door, sysop, unwatchable, watched;
    enum class Watch { kSocket, kNoSocket, kWatcher };
    auto firstReply = [&](std::vector<std::string> argv, const std::string& ready,
                          const std::string& key, std::vector<double>* samples,
                          std::vector<double>* hwm, bool fromSysop = false,
                          Watch watch = Watch::kSocket) {
        Session program;
        if (fromSysop) program.WithSysopScreen();
        if (watch == Watch::kNoSocket) program.WithEnv("DOORLIB_WATCH_DIR", "none");
        OwnWatchFolder own;
        if (watch == Watch::kWatcher) program.WithEnv("DOORLIB_WATCH_DIR", own.path);
        if (!program.Start(s.programs, argv, line.wire, ready)) return false;
        Watcher watcher;
        if (watch == Watch::kWatcher && !AttachWatcher(s, own.path, &watcher)) return false;
        Gap();
        if (fromSysop) Drain(program.SysopFd());
        double sent = Now();
        WriteAll(fromSysop ? program.SysopFd() : program.Fd(), key);
        double replied = WaitFirstByte(program.Fd(), 5, nullptr);
        if (replied < 0) return false;
        samples->push_back(replied - sent);
        if (hwm != nullptr) hwm->push_back(static_cast<double>(PeakResidentKb(program.Pid())));
        // The door ends by itself after its key; the floor is stopped.
        if (argv[0] == s.programs.beckon) {
            if (line.wire == Wire::kPassedSocket) shutdown(program.Fd(), SHUT_WR);
            program.Finish(5);
        }
        return true;
    };
    for (int i = 0; i < s.samples; ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + i) % 2 == 0) {
                if (!firstReply(Door(s), kPrompt, "\r", &door, nullptr)) return Fail("door reply");
            } else if (!firstReply(Floor(s, "echo"), kFloorReady, "k", &floor->keys, &floor->hwm)) {
                return Fail("floor reply");
            }
        }
        // The sysop's ENTER ends the door too; its reply still goes to the caller.
        if (pty && !firstReply(Door(s), kPrompt, "\r", &sysop, nullptr, true)) {
            return Fail("door reply to the sysop's key");
        }
        if (pty &&
            !firstReply(Door(s), kPrompt, "\r", &unwatchable, nullptr, false, Watch::kNoSocket)) {
            return Fail("door reply without a watch socket");
        }
        if (pty && !firstReply(Door(s), kPrompt, "\r", &watched, nullptr, false, Watch::kWatcher)) {
            return Fail("door reply with doorwatch attached");
        }
    }
    auto show = [](const char* who, const std::vector<double>& v) {
        std::printf("   %-38s median %8s, 99th percentile %8s\n", who, Micros(Median(v)).c_str(),
                    Micros(Quantile(v, 0.99)).c_str());
    };
    const std::vector<double>& f = floor->keys;
    show("door:", door);
    show("C floor (reads and writes the line):", f);
    if (!sysop.empty()) show("door, the sysop's key on its screen:", sysop);
    if (!unwatchable.empty()) show("door, no watch socket:", unwatchable);
    if (!watched.empty()) show("door, doorwatch attached:", watched);
    std::string figure = std::string("2 key-to-reply, ") + line.name;
    Add({figure + ", median", Micros(Median(door)), "C floor", Micros(Median(f)),
         Ratio(Median(door), Median(f)), "within 1.05x", Median(door) <= 1.05 * Median(f)});
    Add({figure + ", 99th pct", Micros(Quantile(door, 0.99)), "C floor", Micros(Quantile(f, 0.99)),
         Ratio(Quantile(door, 0.99), Quantile(f, 0.99)), "below 2 ms",
         Quantile(door, 0.99) < 0.002});
    if (!unwatchable.empty()) {
        Add({std::string("2 ") + line.name + " reply, nobody watching", Micros(Median(door)),
             "no watch socket", Micros(Median(unwatchable)),
             Ratio(Median(door), Median(unwatchable)), "(the same)", true});
        Add({std::string("2 ") + line.name + " reply, doorwatch on", Micros(Median(watched)),
             "nobody watching", Micros(Median(door)), Ratio(Median(watched), Median(door)),
             "within 1.3x", Median(watched) <= 1.3 * Median(door)});
        Add({std::string("2 ") + line.name + " reply, doorwatch 99th",
             Micros(Quantile(watched, 0.99)), "C floor", Micros(Quantile(f, 0.99)),
             Ratio(Quantile(watched, 0.99), Quantile(f, 0.99)), "below 2 ms",
             Quantile(watched, 0.99) < 0.002});
    }
    if (!sysop.empty()) {
        Add({"2 sysop key-to-reply, median", Micros(Median(sysop)), "C floor", Micros(Median(f)),
             Ratio(Median(sysop), Median(f)), "(the sysop's terminal)", true});
        Add({"2 sysop key-to-reply, 99th", Micros(Quantile(sysop, 0.99)), "C floor",
             Micros(Quantile(f, 0.99)), Ratio(Quantile(sysop, 0.99), Quantile(f, 0.99)),
             "below 2 ms", Quantile(sysop, 0.99) < 0.002});
    }
}

// 3 and 5. Start to the last byte of the box, against the C floor writing the box's bytes
// to the same kind of line, the two in turn; and the door's peak resident size at its
// prompt beside the floor's echo on the same line.
void StartupAndMemoryFigure(const Settings& s, const LineKind& line, const FloorFigures& floor) {
    std::printf("\n3. Start-up on a %s: start to the last byte of the box, %d runs, in turn\n",
                line.name, s.startupRuns);
    std::vector<double> door, replay, hwm, anon, file;
    std::vector<std::pair<std::string, long>> mappings;
    std::string box;
    std::string boxFile = "/tmp/beckon-bench-box-" + std::to_string(getpid());
    auto runDoor = [&]() {
        Session d;
        if (!d.Start(s.programs, Door(s), line.wire, kPrompt)) return false;
        door.push_back(d.SecondsToReady());
        hwm.push_back(static_cast<double>(PeakResidentKb(d.Pid())));
        anon.push_back(static_cast<double>(StatusKb(d.Pid(), "RssAnon")));
        file.push_back(static_cast<double>(StatusKb(d.Pid(), "RssFile")));
        if (box.empty()) {
            box = d.Seen().substr(0, d.Seen().find(kPrompt) + kPrompt.size());
            std::ofstream(boxFile, std::ios::binary) << box;
            mappings = ResidentByMapping(d.Pid());
        }
        WriteAll(d.Fd(), "\r");
        if (line.wire == Wire::kPassedSocket) shutdown(d.Fd(), SHUT_WR);
        d.Finish(5);
        return true;
    };
    auto runFloor = [&]() {
        Session r;
        std::vector<std::string> argv = Floor(s, "replay");
        argv.push_back(boxFile);
        if (!r.Start(s.programs, argv, line.wire, kPrompt)) return false;
        replay.push_back(r.SecondsToReady());
        r.Finish(5);
        return true;
    };
    // The door goes first in the first pair, so the floor has the box's bytes.
    for (int i = 0; i < s.startupRuns; ++i) {
        bool doorFirst = i % 2 == 0;
        if (doorFirst && !runDoor()) return Fail("door start");
        if (!runFloor()) return Fail("floor start");
        if (!doorFirst && !runDoor()) return Fail("door start");
    }
    unlink(boxFile.c_str());
    std::printf("   door:                         median %8s (%zu bytes on the line)\n",
                Micros(Median(door)).c_str(), box.size());
    std::printf("   C floor writing those bytes:  median %8s\n", Micros(Median(replay)).c_str());
    std::string figure = std::string("3 start-up to the box, ") + line.name;
    Add({figure, Micros(Median(door)), "C floor writing them", Micros(Median(replay)),
         Ratio(Median(door), Median(replay)), "within 1.2x", Median(door) <= 1.2 * Median(replay)});

    if (!s.Want('5')) return;
    std::printf("\n5. Memory on a %s: peak resident size (VmHWM) at the prompt, %zu runs\n",
                line.name, hwm.size());
    std::printf("   door:  median %.0f kB (anonymous %.0f kB, file-backed %.0f kB)\n", Median(hwm),
                Median(anon), Median(file));
    std::printf("   C floor's echo on the same line: %.0f kB\n", Median(floor.hwm));
    std::printf("   resident by mapping (one run):");
    for (size_t i = 0; i < mappings.size() && i < 8; ++i) {
        std::printf("%s %s %ld kB", i ? "," : "", mappings[i].first.c_str(), mappings[i].second);
    }
    std::printf("\n");
    Add({std::string("5 peak resident size, ") + line.name, Format("%.0f kB", Median(hwm)),
         "C floor's echo", Format("%.0f kB", Median(floor.hwm)),
         Ratio(Median(hwm), Median(floor.hwm)), "at most 1200 kB", Median(hwm) <= 1200});
}

// 6. A hundred doors waiting at once.
void ManyNodesFigure(const Settings& s) {
    std::printf("\n6. %d doors waiting at \"< ENTER >\" at once, %d windows of %.0f s\n", s.nodes,
                s.runs, s.idleSeconds / 2);
    std::vector<std::unique_ptr<Session>> doors;
    std::vector<pid_t> pids;
    for (int i = 0; i < s.nodes; ++i) {
        auto d = std::make_unique<Session>();
        if (!d->Start(s.programs, Door(s), Wire::kPty, kPrompt)) return Fail("door start");
        pids.push_back(d->Pid());
        doors.push_back(std::move(d));
    }
    Pause(1);
    Rate r = MeasureWindows(pids, s.idleSeconds / 2, s.runs);
    for (auto& d : doors) WriteAll(d->Fd(), "\r");
    for (auto& d : doors) d->Finish(5);
    std::printf("   all together: %s of one core, %.0f wake-ups/s (%.2f per door)\n",
                Percent(r.cpu).c_str(), r.wakeups, r.wakeups / s.nodes);
    Add({Format("6 %.0f idle doors, CPU", s.nodes), Percent(r.cpu), "one busy-polling loop",
         Percent(busy.cpu), Ratio(r.cpu, busy.cpu), "below 5%", r.cpu < 0.05});
}

struct WaitCase {
    const char* mode;
    const char* what;
    std::string ready;  // on the line once the probe waits
    std::string event;  // what ends the wait ("" when nothing does)
    std::string setUp;  // sent after ready to put the probe into the wait
};

// 7. Each of the library's waits on the host back ends, held with nothing happening,
// then ended by its event: CPU, wake-ups, and event to the probe's answer.
void WaitFigures(const Settings& s) {
    std::printf(
        "\n7. Each wait (wait_probe, caller on a pty): %d windows of %.0f s idle, then"
        " %d events\n",
        s.waitRuns, s.waitSeconds, s.waitSamples);
    std::printf("   %-40s %10s %11s %13s %12s  %s\n", "wait", "of a core", "wake-ups/s",
                "event median", "99th pct", "< 1%, <= 20/s, median < 1 ms, 99th < 2 ms");
    std::printf("   %-40s %10s %11.1f %13s %12s\n", "(baseline) busy-polling loop",
                Percent(busy.cpu).c_str(), busy.wakeups, "-", "-");
    std::printf("   %-40s %10s %11.1f %13s %12s  (figures 1 and 2)\n",
                "DoorReadKey, the door at < ENTER >", Percent(doorIdle.cpu).c_str(),
                doorIdle.wakeups, "-", "-");
    if (!floors[0].keys.empty()) {
        std::printf("   %-40s %10s %11s %13s %12s  (figure 2)\n",
                    "(baseline) C floor's echo, a fresh one", "-", "-",
                    Micros(Median(floors[0].keys)).c_str(),
                    Micros(Quantile(floors[0].keys, 0.99)).c_str());
    }
    const std::vector<WaitCase> cases = {
        {"xoff", "ComSendByte, XOFF until XON", kReadyByte, "\x11", "\x13"},
        {"cts", "ComSendByte, CTS low until it rises", kReadyByte, "c", "h"},
        {"transmit", "ComSendByte, transmitter full", kReadyByte, "", ""},
        {"reply", "WaitReplyByte, the ANSI answer", kReadyByte, "k", ""},
        {"linechat", "line chat, a caller key shown back", "Chat mode entered", "k", ""},
        {"splitchat", "split chat, a caller key shown back", " Chat Mode ", "k", ""},
        {"delay", "DosDelay", kReadyByte, "", ""},
    };
    bool allMet = true;
    for (const WaitCase& c : cases) {
        Session p;
        if (!p.Start(s.programs, {s.programs.probe, c.mode}, Wire::kPty, c.ready)) {
            Fail(c.mode);
            allMet = false;
            continue;
        }
        WriteAll(p.Fd(), c.setUp);
        Pause(0.5);
        Rate r = MeasureWindows({p.Pid()}, s.waitSeconds, s.waitRuns);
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
        bool met = r.cpu < 0.01 && r.wakeups <= 20;
        std::string median = "-", tail = "-";
        if (!c.event.empty()) {
            // Wakes within a millisecond as a rule; the tail gets the key-to-reply bound.
            met = met && latency.size() == static_cast<size_t>(s.waitSamples) &&
                  Median(latency) < 0.001 && Quantile(latency, 0.99) < 0.002;
            median = Micros(Median(latency));
            tail = Micros(Quantile(latency, 0.99));
        }
        allMet = allMet && met;
        std::printf("   %-40s %10s %11.1f %13s %12s  %s\n", c.what, Percent(r.cpu).c_str(),
                    r.wakeups, median.c_str(), tail.c_str(), met ? "met" : "NOT met");
    }
    Add({"7 each other wait", "see table 7", "busy-polling loop", Percent(busy.cpu), "-",
         "<1%, <=20/s, <1 ms", allMet});
}

// Reads a stream probe's block up to its end byte, in large reads that look only at what
// is new, so the harness costs the door's side little. The block's size, or -1 after
// seconds; what came after the end byte goes to *rest.
long ReadBlock(int fd, double seconds, std::string* rest) {
    double deadline = Now() + seconds;
    long size = 0;
    static char chunk[1 << 16];
    for (;;) {
        double left = deadline - Now();
        if (left <= 0) return -1;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return -1;
        const char* end =
            static_cast<const char*>(std::memchr(chunk, '\x02', static_cast<size_t>(got)));
        if (end == nullptr) {
            size += got;
            continue;
        }
        size += end - chunk;
        rest->assign(end + 1, static_cast<size_t>(chunk + got - end - 1));
        return size;
    }
}

// 8. The caller's line in UTF-8 (DOORLIB_CALLER_CHARSET=utf-8) beside code page 437: the
// door's key-to-reply, and the throughput of a framed screen's text (wait_probe's stream),
// on a pty, the two settings taking turns in the same run.
void CharsetFigure(const Settings& s) {
    const char* const kCharsets[2] = {"cp437", "utf-8"};
    std::printf(
        "\n8. The caller's character set on a pty: cp437 and utf-8 in turn, %d keys each (a fresh"
        " door per key), %d blocks of text each\n",
        s.samples, s.charsetRounds);
    std::vector<double> keys[2];
    for (int i = 0; i < s.samples; ++i) {
        for (int c = 0; c < 2; ++c) {
            Session door;
            door.WithEnv("DOORLIB_CALLER_CHARSET", kCharsets[c]);
            if (!door.Start(s.programs, Door(s), Wire::kPty, kPrompt)) return Fail("door start");
            Gap();
            double sent = Now();
            WriteAll(door.Fd(), "\r");
            double replied = WaitFirstByte(door.Fd(), 5, nullptr);
            if (replied < 0) return Fail("door reply");
            keys[c].push_back(replied - sent);
            door.Finish(5);
        }
    }

    // The door's bytes a second (what it sends on cp437), and what went on the wire for them.
    std::vector<double> rates[2];
    // CPU of all the door's threads per byte: what the work costs, whatever else runs.
    std::vector<double> cpuPerByte[2];
    double doorBytes = 0;
    double wireBytes[2] = {0, 0};
    Session streams[2];
    for (int c = 0; c < 2; ++c) {
        streams[c].WithEnv("DOORLIB_CALLER_CHARSET", kCharsets[c]);
        if (!streams[c].Start(s.programs, {s.programs.probe, "stream"}, Wire::kPty, kReadyByte)) {
            return Fail("stream probe start");
        }
    }
    // The door's bytes are the same for both: its block as cp437 sends it, from a first one.
    for (int round = -1; round < s.charsetRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            // Each goes first every other round.
            int c = round < 0 ? turn : (turn + round) % 2;
            Session& p = streams[c];
            Usage before = SampleUsage(p.Pid());
            double start = Now();
            WriteAll(p.Fd(), "g");
            std::string rest;
            long wire = ReadBlock(p.Fd(), 10, &rest);
            if (wire < 0) return Fail("stream block");
            double seconds = Now() - start;
            wireBytes[c] = static_cast<double>(wire);
            if (c == 0) doorBytes = wireBytes[0];
            if (round >= 0) {
                rates[c].push_back(doorBytes / seconds);
                cpuPerByte[c].push_back((SampleUsage(p.Pid()).cpuSeconds - before.cpuSeconds) /
                                        doorBytes);
            }
            if (!ReadUntil(p.Fd(), kReadyByte, 5, &rest)) return Fail("stream ready");
        }
    }
    for (Session& p : streams) p.Stop();

    for (int c = 0; c < 2; ++c) {
        std::printf(
            "   %-6s key-to-reply median %8s, 99th percentile %8s; throughput %.0f door bytes/s"
            " (%.2f wire bytes each), CPU %.0f ns a door byte\n",
            kCharsets[c], Micros(Median(keys[c])).c_str(), Micros(Quantile(keys[c], 0.99)).c_str(),
            Median(rates[c]), doorBytes > 0 ? wireBytes[c] / doorBytes : 0,
            Median(cpuPerByte[c]) * 1e9);
    }
    double keyRatio = Median(keys[1]) / Median(keys[0]);
    double rateRatio = Median(rates[0]) / Median(rates[1]);
    Add({"8 key-to-reply utf-8, median", Micros(Median(keys[1])), "the door on cp437",
         Micros(Median(keys[0])), Ratio(Median(keys[1]), Median(keys[0])), "within 1.05x",
         keyRatio <= 1.05});
    Add({"8 throughput utf-8", Format("%.0f B/s", Median(rates[1])), "the door on cp437",
         Format("%.0f B/s", Median(rates[0])), Ratio(Median(rates[1]), Median(rates[0])),
         "within 0.95x", rateRatio <= 1 / 0.95});
    Add({"8 CPU a door byte, utf-8", Format("%.0f ns", Median(cpuPerByte[1]) * 1e9),
         "the door on cp437", Format("%.0f ns", Median(cpuPerByte[0]) * 1e9),
         Ratio(Median(cpuPerByte[1]), Median(cpuPerByte[0])),
         Format("(%.2f wire bytes each)", doorBytes > 0 ? wireBytes[1] / doorBytes : 0), true});
}

// Where strace is ("" when it is not installed).
std::string StracePath() {
    for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return "";
}

// System calls of one traced run of argv under strace -f -c (the summary's total), or -1.
long TracedCalls(const Settings& s, std::vector<std::string> argv, const std::string& ready,
                 const std::string& key, bool watchSocket = true) {
    std::string summary = "/tmp/beckon-bench-strace-" + std::to_string(getpid());
    argv.insert(argv.begin(), {StracePath(), "-f", "-qq", "-c", "-o", summary});
    Session run;
    if (!watchSocket) run.WithEnv("DOORLIB_WATCH_DIR", "none");
    if (!run.Start(s.programs, argv, Wire::kForkedPty, ready)) return -1;
    WriteAll(run.Fd(), key);
    bool ended = run.Finish(5);
    std::ifstream in(summary);
    std::string line;
    long calls = -1;
    while (ended && std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
        if (words.size() >= 5 && words.back() == "total") calls = std::stol(words[3]);
    }
    unlink(summary.c_str());
    return calls;
}

// A 1 MB ANSI screen file: colours, box drawing and text in rows, as a door's art is;
// never the stream's end byte or a NUL.
std::string WriteAnsiFile() {
    std::string path = "/tmp/beckon-bench-ansi-" + std::to_string(getpid()) + ".ans";
    std::string bytes;
    const char* const colours[] = {"\x1b[0;1;37;44m", "\x1b[0;33;40m", "\x1b[0;1;32m",
                                   "\x1b[0;36;41m"};
    for (int row = 0; bytes.size() < (1u << 20); ++row) {
        bytes += colours[row % 4];
        bytes += "\xC9" + std::string(20, '\xCD') + "\xBB ";
        bytes += colours[(row + 1) % 4];
        bytes += "Row " + std::to_string(row) + " of the sysop's welcome screen, all in colour.";
        bytes += "\x1b[K\r\n";
    }
    bytes.resize(1u << 20);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// 9. The lean figures: system calls of a whole session (start, box, key, answer, end) on
// the forked pty beside the floor's session; peak resident size with standard error on
// that pty (the guide's set-up) beside the floor's echo; a 1 MB ANSI file's output rate
// and CPU a byte beside the floor writing the same file, on the same kind of line.
void LeanFigures(const Settings& s) {
    std::printf(
        "\n9. Lean: system calls a session, resident size with standard error on the caller's"
        " pty, bulk output of a 1 MB ANSI file (forked pty)\n");
    std::string boxFile = "/tmp/beckon-bench-box9-" + std::to_string(getpid());
    {
        Session d;
        if (!d.Start(s.programs, Door(s), Wire::kForkedPty, kPrompt)) return Fail("door start");
        std::ofstream(boxFile, std::ios::binary)
            << d.Seen().substr(0, d.Seen().find(kPrompt) + kPrompt.size());
        WriteAll(d.Fd(), "\r");
        d.Finish(5);
    }
    if (!StracePath().empty()) {
        std::vector<double> door, unwatchable, floor;
        for (int i = 0; i < 5; ++i) {
            long d = TracedCalls(s, Door(s), kPrompt, "\r");
            long u = TracedCalls(s, Door(s), kPrompt, "\r", false);
            std::vector<std::string> argv = Floor(s, "session");
            argv.push_back(boxFile);
            long f = TracedCalls(s, argv, kPrompt, "k");
            if (d < 0 || u < 0 || f < 0) {
                unlink(boxFile.c_str());
                return Fail("traced session");
            }
            door.push_back(static_cast<double>(d));
            unwatchable.push_back(static_cast<double>(u));
            floor.push_back(static_cast<double>(f));
        }
        std::printf(
            "   system calls a session: door %.0f (without a watch socket %.0f), C floor %.0f"
            " (strace -f -c, median of %zu)\n",
            Median(door), Median(unwatchable), Median(floor), door.size());
        Add({"9 system calls, no watch socket", Format("%.0f", Median(unwatchable)),
             "C floor's session", Format("%.0f", Median(floor)),
             Ratio(Median(unwatchable), Median(floor)), "(what the socket costs)", true});
        Add({"9 system calls a session, pty", Format("%.0f", Median(door)), "C floor's session",
             Format("%.0f", Median(floor)), Ratio(Median(door), Median(floor)), "at most 100",
             Median(door) <= 100});
    } else {
        std::printf("   (strace not found: no count of system calls)\n");
    }
    unlink(boxFile.c_str());

    std::vector<double> hwm, anon, file, floorHwm;
    std::vector<std::pair<std::string, long>> mappings;
    for (int i = 0; i < s.startupRuns; ++i) {
        Session d;
        d.WithStandardErrorOnLine();
        if (!d.Start(s.programs, Door(s), Wire::kForkedPty, kPrompt)) return Fail("door start");
        hwm.push_back(static_cast<double>(PeakResidentKb(d.Pid())));
        anon.push_back(static_cast<double>(StatusKb(d.Pid(), "RssAnon")));
        file.push_back(static_cast<double>(StatusKb(d.Pid(), "RssFile")));
        if (mappings.empty()) mappings = ResidentByMapping(d.Pid());
        WriteAll(d.Fd(), "\r");
        d.Finish(5);
        Session f;
        f.WithStandardErrorOnLine();
        if (!f.Start(s.programs, Floor(s, "echo"), Wire::kForkedPty, kFloorReady)) {
            return Fail("floor start");
        }
        floorHwm.push_back(static_cast<double>(PeakResidentKb(f.Pid())));
    }
    std::printf(
        "   peak resident size, standard error on the pty: door %.0f kB (anonymous %.0f kB,"
        " file-backed %.0f kB), C floor's echo %.0f kB\n",
        Median(hwm), Median(anon), Median(file), Median(floorHwm));
    std::printf("   resident by mapping (one run):");
    for (size_t i = 0; i < mappings.size() && i < 8; ++i) {
        std::printf("%s %s %ld kB", i ? "," : "", mappings[i].first.c_str(), mappings[i].second);
    }
    std::printf("\n");
    Add({"9 resident, stderr on the pty", Format("%.0f kB", Median(hwm)), "C floor's echo",
         Format("%.0f kB", Median(floorHwm)), Ratio(Median(hwm), Median(floorHwm)),
         "at most 1200 kB", Median(hwm) <= 1200});

    std::string ansi = WriteAnsiFile();
    Session door, floor;
    bool up =
        door.Start(s.programs, {s.programs.probe, "bulk", ansi}, Wire::kForkedPty, kReadyByte) &&
        floor.Start(s.programs, {s.programs.floor, "bulk", "%LINE%", ansi}, Wire::kForkedPty,
                    kFloorReady);
    std::vector<double> rates[2], cpuPerByte[2];
    double wire[2] = {0, 0};
    for (int round = 0; up && round < s.bulkRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            int who = (turn + round) % 2;  // 0 the door, 1 the floor; each first in turn
            Session& p = who == 0 ? door : floor;
            Usage before = SampleUsage(p.Pid());
            double start = Now();
            WriteAll(p.Fd(), "g");
            std::string rest;
            long got = ReadBlock(p.Fd(), 30, &rest);
            if (got < 0) {
                up = false;
                break;
            }
            double seconds = Now() - start;
            wire[who] = static_cast<double>(got);
            rates[who].push_back(static_cast<double>(1u << 20) / seconds);
            cpuPerByte[who].push_back((SampleUsage(p.Pid()).cpuSeconds - before.cpuSeconds) /
                                      static_cast<double>(1u << 20));
            if (who == 0 && !ReadUntil(p.Fd(), kReadyByte, 5, &rest)) up = false;
        }
    }
    door.Stop();
    floor.Stop();
    unlink(ansi.c_str());
    if (!up) return Fail("bulk output");
    std::printf(
        "   bulk output, 1 MB ANSI file, %d rounds each: door (DoorWrite) %.1f MB/s, %.1f ns"
        " CPU a byte (%.0f bytes on the wire); C floor %.1f MB/s, %.1f ns CPU a byte\n",
        s.bulkRounds, Median(rates[0]) / 1e6, Median(cpuPerByte[0]) * 1e9, wire[0],
        Median(rates[1]) / 1e6, Median(cpuPerByte[1]) * 1e9);
    Add({"9 bulk output, pty", Format("%.1f MB/s", Median(rates[0]) / 1e6), "C floor writing it",
         Format("%.1f MB/s", Median(rates[1]) / 1e6), Ratio(Median(rates[0]), Median(rates[1])),
         "0.6x, 30 MB/s", Median(rates[0]) >= 0.6 * Median(rates[1]) && Median(rates[0]) >= 30e6});
    Add({"9 bulk CPU a byte", Format("%.1f ns", Median(cpuPerByte[0]) * 1e9), "C floor",
         Format("%.1f ns", Median(cpuPerByte[1]) * 1e9),
         Ratio(Median(cpuPerByte[0]), Median(cpuPerByte[1])), "(what a byte costs)", true});
}

void PrintSummary() {
    std::printf("\nSummary: the door against its same-run baselines (medians)\n");
    std::printf("   %-30s %11s   %-27s %11s %8s   %-20s %s\n", "figure", "door", "baseline",
                "baseline", "ratio", "target", "");
    for (const Row& r : summary) {
        bool reference = r.target.front() == '(';
        std::printf("   %-30s %11s   %-27s %11s %8s   %-20s %s\n", r.figure.c_str(), r.door.c_str(),
                    r.baseline.c_str(), r.baselineValue.c_str(), r.ratio.c_str(), r.target.c_str(),
                    reference ? "" : (r.met ? "met" : "NOT met"));
    }
}

// "H,P": the harness's CPU and the programs'; "none" for no pinning.
bool ParseCpus(const std::string& text, int* harness, int* program) {
    size_t comma = text.find(',');
    if (text == "none" || comma == std::string::npos) return false;
    *harness = std::stoi(text.substr(0, comma));
    *program = std::stoi(text.substr(comma + 1));
    return true;
}

std::string FullPath(const std::string& path) {
    char full[PATH_MAX];
    return realpath(path.c_str(), full) != nullptr ? full : "";
}

int DriverMain(int argc, char** argv) {
    Settings s;
    // Every program runs in a folder of its own, so each is named by its full path.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        std::string value = argv[i + 1];
        if (option == "--beckon") s.programs.beckon = FullPath(value);
        if (option == "--probe") s.programs.probe = FullPath(value);
        if (option == "--doorwatch") s.programs.doorwatch = FullPath(value);
        if (option == "--example") s.programs.example = FullPath(value);
        if (option == "--idle-seconds") s.idleSeconds = std::stod(value);
        if (option == "--runs") s.runs = std::stoi(value);
        if (option == "--samples") s.samples = std::stoi(value);
        if (option == "--nodes") s.nodes = std::stoi(value);
        if (option == "--wait-seconds") s.waitSeconds = std::stod(value);
        if (option == "--wait-runs") s.waitRuns = std::stoi(value);
        if (option == "--wait-samples") s.waitSamples = std::stoi(value);
        if (option == "--startup-runs") s.startupRuns = std::stoi(value);
        if (option == "--charset-rounds") s.charsetRounds = std::stoi(value);
        if (option == "--bulk-rounds") s.bulkRounds = std::stoi(value);
        if (option == "--only") s.only = value;
        if (option == "--floor") s.programs.floor = FullPath(value);
        if (option == "--cpus") s.cpus = ParseCpus(value, &s.harnessCpu, &s.programCpu);
    }
    if (s.programs.beckon.empty() || s.programs.probe.empty() || s.programs.example.empty() ||
        s.programs.doorwatch.empty() || s.programs.floor.empty()) {
        std::fprintf(stderr,
                     "usage: door_driver --beckon B --probe P --doorwatch W --floor F --example "
                     "DIR\n");
        return 2;
    }
    char folder[] = "/tmp/beckon-bench-watch-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    watchFolder = folder;
    setenv("DOORLIB_WATCH_DIR", folder, 1);
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::ifstream load("/proc/loadavg");
    std::string one;
    load >> one;
    std::printf("Whole-process figures (%u CPUs, load average at start: %s)\n",
                std::thread::hardware_concurrency(), one.c_str());

    if (s.cpus) {
        PinToCpu(s.harnessCpu);
        Session::PinPrograms(s.programCpu);
        std::printf("(the harness on CPU %d, every program it starts on CPU %d)\n", s.harnessCpu,
                    s.programCpu);
    }
    if (s.Want('1') || s.Want('6') || s.Want('7')) IdleFigure(s);
    // The memory figure's baseline is the floor's echo of the key figure.
    for (int l = 0; l < 2; ++l) {
        if (s.Want('2') || s.Want('5')) LatencyFigure(s, kBbsLines[l], &floors[l]);
    }
    for (int l = 0; l < 2; ++l) {
        if (s.Want('3') || s.Want('5')) StartupAndMemoryFigure(s, kBbsLines[l], floors[l]);
    }
    if (s.Want('6')) ManyNodesFigure(s);
    if (s.Want('7')) WaitFigures(s);
    if (s.Want('8')) CharsetFigure(s);
    if (s.Want('9')) LeanFigures(s);
    PrintSummary();
    RemoveFolder(watchFolder);
    return 0;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
    return bench::DriverMain(argc, argv);
}
