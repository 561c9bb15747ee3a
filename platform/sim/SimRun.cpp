// The scenario runner: forks, runs the body on the simulated PC in the child, and turns
// what comes back through the pipe into a Result, re-raising the child's failed
// expectations in the parent's test.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

#include "platform/Idle.h"
#include "platform/Keyboard.h"
#include "platform/Line.h"
#include "platform/PortBus.h"
#include "platform/TextScreen.h"
#include "platform/host/sys/Restarting.h"
#include "platform/host/sys/WriteAll.h"
#include "platform/sim/SimWorld.h"

namespace sim {

namespace detail {

namespace {

World* world = nullptr;

// The child's assertions, intercepted before they reach the child's copy of the test
// (whatever reporter the parent had in force was copied by the fork too).
testing::TestPartResultArray* childResults = nullptr;

void FeedCaller() {
    if (world != nullptr && !world->finished) world->caller.Feed();
}

void Trace(bool write, uint16_t port, uint8_t value) {
    if (world != nullptr && world->tracing) world->ports.push_back(Access{write, port, value});
}

uint64_t WallMillis() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// A scenario may take every right away from a file or folder of its own (a drop folder
// nobody may enter); its owner gives them back so the whole tree can go.
void RemoveScenarioFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) RemoveScenarioFolder(it->path());
    }
    fs::remove_all(folder, ec);
}

bool CreateFiles(const std::string& folder, const Setup& setup, std::string* error) {
    namespace fs = std::filesystem;
    for (const auto& [name, contents] : setup.files) {
        fs::path path = fs::path(folder) / name;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        if (!out) {
            *error = "cannot create " + path.string();
            return false;
        }
    }
    return true;
}

[[noreturn]] void RunChild(const Setup& setup, const std::function<void()>& body,
                           const std::string& folder, int fd) {
    static World w;
    w.setup = setup;
    w.resultFd = fd;
    world = &w;
    if (chdir(folder.c_str()) != 0) Finish(Ending::kCrashed, -1, "cannot enter " + folder);

    childResults = new testing::TestPartResultArray;
    // Both kinds: a reporter the parent test had for its own thread would come first.
    new testing::ScopedFakeTestPartResultReporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, childResults);
    new testing::ScopedFakeTestPartResultReporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, childResults);

    w.clock.Start(setup.start, static_cast<uint64_t>(setup.maxSimulatedSeconds) * 1000000000ULL);
    w.display.keyboard = setup.keyboard;
    w.process.args = setup.args;
    w.process.env = setup.env;
    w.process.videoMode = setup.videoMode;
    w.process.cga = setup.cga;
    w.files = std::make_unique<pc::host::HostFiles>(std::map<char, std::string>{{'C', folder}});
    w.caller.cts = setup.cts;
    w.caller.carrier = setup.carrier;
    w.caller.charset = setup.callerCharset;

    for (int i = 0; i < 4; ++i) pc::AttachLine(i, nullptr);
    if (setup.callerPort >= 1 && setup.callerPort <= 4) {
        w.caller.port = setup.callerPort - 1;
        pc::AttachLine(w.caller.port, &w.caller);
    }
    pc::Backends b;
    b.clock = &w.clock;
    b.display = &w.display;
    b.files = w.files.get();
    b.process = &w.process;
    b.wiring = &w.wiring;
    pc::InstallBackends(b);
    pc::SetIdlePollHook(&FeedCaller);
    pc::SetPortTraceHook(&Trace);
    if (!setup.keyboard) pc::KeyboardSetAtEnd();

    try {
        body();
    } catch (const std::exception& e) {
        Finish(Ending::kCrashed, -1, std::string("the body threw: ") + e.what());
    } catch (...) {
        Finish(Ending::kCrashed, -1, "the body threw");
    }
    Finish(Ending::kReturned, -1, std::string());
}

}  // namespace

World* TheWorld() {
    return world;
}
void SetWorld(World* w) {
    world = w;
}

void Finish(Ending ending, int exitCode, const std::string& failure) {
    World& w = *world;
    w.finished = true;
    Outcome o;
    Result& r = o.result;
    r.halted = ending == Ending::kHalted;
    r.exitCode = ending == Ending::kHalted ? exitCode : -1;
    r.returned = ending == Ending::kReturned;
    r.crashed = ending == Ending::kCrashed;
    r.failure = failure;
    r.caller = w.caller.received;
    r.console = w.display.console;
    const uint8_t* screen = pc::VideoMemory(pc::DisplaySegment());
    std::memcpy(r.screen.data(), screen, r.screen.size());
    r.cursorColumn = pc::ConsoleAbsoluteCursorColumn();
    r.cursorRow = pc::ConsoleAbsoluteCursorRow();
    r.windowTop = pc::ConsoleWindowTop();
    r.windowBottom = pc::ConsoleWindowBottom();
    r.attr = pc::CurrentAttr;
    r.elapsedMs = w.clock.Now() / 1000000;
    for (const auto& [name, value] : w.values) r.SetReport(name, value);
    r.ports = w.ports;
    r.execs = w.process.execs;
    r.bells = w.display.bells;
    r.lineOpened = w.caller.opened;
    r.ending = w.process.ending;
    r.haltMessage = w.process.haltMessage;
    for (int i = 0; childResults != nullptr && i < childResults->size(); ++i) {
        const testing::TestPartResult& part = childResults->GetTestPartResult(i);
        if (!part.failed()) continue;
        Failure f;
        f.file = part.file_name() != nullptr ? part.file_name() : "";
        f.line = part.line_number();
        f.message = part.message();
        o.failures.push_back(f);
    }
    const std::string outcome = Serialize(o);
    pc::host::WriteAll(w.resultFd, outcome.data(), outcome.size());
    _exit(0);
}

}  // namespace detail

std::string Result::Value(const std::string& name) const {
    auto found = reports_.find(name);
    if (found != reports_.end()) return found->second;
    std::string names;
    for (const auto& [reported, value] : reports_) names += " \"" + reported + "\"";
    ADD_FAILURE() << "the scenario never reported \"" << name << "\" (it reported"
                  << (names.empty() ? " nothing" : names) << ")"
                  << (crashed ? "; it crashed: " + failure : std::string());
    return "";
}

bool Result::Reported(const std::string& name) const {
    return reports_.count(name) != 0;
}

std::string Result::Row(int y) const {
    std::string row;
    if (y < 1 || y > 25) return row;
    for (int x = 1; x <= 80; ++x) row += static_cast<char>(Char(x, y));
    return row;
}

Result Run(const Setup& setup, const std::function<void()>& body) {
    using namespace detail;
    Result failed;
    failed.crashed = true;

    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/simpc-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        failed.failure = "cannot make a temporary folder";
        ADD_FAILURE() << failed.failure;
        return failed;
    }
    std::string folder = name.data();
    std::string error;
    int fds[2];
    if (!CreateFiles(folder, setup, &error) || pipe2(fds, O_CLOEXEC) != 0) {
        RemoveScenarioFolder(folder);
        failed.failure = error.empty() ? "cannot make a pipe" : error;
        ADD_FAILURE() << failed.failure;
        return failed;
    }

    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        RunChild(setup, body, folder, fds[1]);
    }
    close(fds[1]);

    std::string bytes;
    bool timedOut = false;
    uint64_t limit = WallMillis() + uint64_t{setup.maxWallSeconds} * 1000;
    if (pid > 0) {
        for (;;) {
            uint64_t now = WallMillis();
            if (now >= limit) {
                timedOut = true;
                break;
            }
            pollfd p{fds[0], POLLIN, 0};
            int ready = poll(&p, 1, static_cast<int>(limit - now));
            if (ready <= 0) continue;
            char chunk[65536];
            ssize_t n = pc::host::Restarting([&] { return read(fds[0], chunk, sizeof chunk); });
            if (n <= 0) break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
    }
    close(fds[0]);
    int status = 0;
    if (pid > 0) {
        if (timedOut) kill(pid, SIGKILL);
        pc::host::Restarting([&] { return waitpid(pid, &status, 0); });
    }
    RemoveScenarioFolder(folder);

    Outcome outcome;
    Result result;
    if (pid < 0) {
        result = failed;
        result.failure = "cannot fork";
    } else if (timedOut) {
        result = failed;
        result.failure = "the scenario ran longer than " + std::to_string(setup.maxWallSeconds) +
                         " s of real time and was killed";
    } else if (!bytes.empty() && Deserialize(bytes, &outcome)) {
        result = outcome.result;
    } else {
        result = failed;
        if (WIFSIGNALED(status)) {
            result.failure = "the scenario died of signal " + std::to_string(WTERMSIG(status)) +
                             " (" + strsignal(WTERMSIG(status)) + ")";
        } else {
            result.failure = "the scenario ended without a result (exit status " +
                             std::to_string(WEXITSTATUS(status)) + ")";
        }
    }
    for (const Failure& f : outcome.failures) {
        ADD_FAILURE_AT(f.file.c_str(), f.line) << f.message;
    }
    if (result.crashed && setup.failOnCrash)
        ADD_FAILURE() << "scenario crashed: " << result.failure;
    return result;
}

}  // namespace sim
