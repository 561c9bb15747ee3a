// A private tmux server for terminal programs in end-to-end tests.
#include "tests/support/Tmux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/Clock.h"

namespace testsupport {

namespace {

// Between two looks at a pane: tmux answers in milliseconds, and a loaded machine should
// not spend a core on asking.
constexpr int kPollPauseMs = 20;

void Pause(int ms) {
    poll(nullptr, 0, ms);
}

// How long the programs in a server's panes get to end on its hang-up.
constexpr int kGoneWithinMs = 2000;

// A process that has not ended (a zombie not yet reaped counts as ended).
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

const std::string kSession = "doorlib";

std::string Target(const std::string& window) {
    return kSession + ":" + window;
}

// The ANSI colour order (red before green) against the PC's (blue first).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

std::string MissingPrograms(std::initializer_list<std::pair<std::string, std::string>> programs) {
    std::string missing;
    for (const auto& [program, package] : programs) {
        if (!FindProgram(program).empty()) continue;
        missing += (missing.empty() ? "" : "; ") + program + " is not installed (Debian package " +
                   package + ")";
    }
    if (!missing.empty()) missing += "; scripts/install-deps.sh installs them";
    return missing;
}

int RunProgram(const std::vector<std::string>& argv, std::string* out, int timeoutMs) {
    if (argv.empty()) return -1;
    std::string program = FindProgram(argv[0]);
    if (program.empty()) return -1;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    ChildOptions o;
    o.program = program;
    o.args.assign(argv.begin() + 1, argv.end());
    o.unset = {"TMUX", "TMUX_PANE"};
    o.stdoutFd = pipeFds[1];
    ChildProcess child(o);
    close(pipeFds[1]);

    int64_t deadline = NowMs() + timeoutMs;
    std::string text;
    for (;;) {
        int64_t left = deadline - NowMs();
        if (left <= 0) break;
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char chunk[4096];
        ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    if (out != nullptr) *out = text;
    int64_t left = deadline - NowMs();
    if (!child.WaitForExit(left > 0 ? static_cast<int>(left) : 0)) return -1;
    return child.ExitCode();
}

Tmux::Tmux() : tmux_(FindProgram("tmux")), socket_(dir_.File("tmux.socket")) {
    // Panes stay after their program ends so its last words can be read; no status line,
    // so a window is as tall as the terminal it stands for.
    // Commands run through /bin/sh whatever the user's login shell is (nologin for a CI
    // user, or one with start-up files of its own).
    dir_.Write("tmux.conf",
               "set -g remain-on-exit on\nset -g status off\nset -g default-shell /bin/sh\n");
}

Tmux::~Tmux() {
    if (!started_) return;
    std::vector<pid_t> processes;
    std::string panes;
    if (Command({"list-panes", "-s", "-t", kSession, "-F", "#{pane_pid}"}, &panes)) {
        std::istringstream lines(panes);
        for (std::string line; std::getline(lines, line);) {
            if (pid_t pid = static_cast<pid_t>(std::atoi(line.c_str())); pid > 0) {
                processes.push_back(pid);
            }
        }
    }
    if (serverPid_ > 0) processes.push_back(serverPid_);
    Command({"kill-server"});
    // The server hangs up on every pane; whatever is still there a moment later is
    // killed, so no client program outlives its test.
    int64_t deadline = NowMs() + kGoneWithinMs;
    for (pid_t pid : processes) {
        while (Alive(pid) && NowMs() < deadline) Pause(5);
        if (Alive(pid)) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
        }
    }
}

bool Tmux::Command(std::vector<std::string> arguments, std::string* out) const {
    if (tmux_.empty()) return false;
    std::vector<std::string> argv = {tmux_, "-S", socket_, "-f", dir_.File("tmux.conf")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, out) == 0;
}

bool Tmux::Start(const std::string& window, const std::string& shellCommand, int columns,
                 int rows) {
    std::string width = std::to_string(columns), height = std::to_string(rows);
    if (!started_) {
        if (!Command({"new-session", "-d", "-s", kSession, "-n", window, "-x", width, "-y", height,
                      shellCommand}))
            return false;
        started_ = true;
        std::string pid;
        if (Command({"display-message", "-p", "-t", kSession, "#{pid}"}, &pid)) {
            serverPid_ = static_cast<pid_t>(std::atoi(pid.c_str()));
        }
        return true;
    }
    return Command({"new-window", "-d", "-t", kSession + ":", "-n", window, shellCommand}) &&
           Command({"resize-window", "-t", Target(window), "-x", width, "-y", height});
}

std::string Tmux::Capture(const std::string& window, bool escapes) const {
    std::vector<std::string> arguments = {"capture-pane", "-p", "-t", Target(window)};
    if (escapes) arguments.push_back("-e");
    std::string text;
    Command(arguments, &text);
    return text;
}

std::string Tmux::CaptureWithHistory(const std::string& window) const {
    std::string text;
    Command({"capture-pane", "-p", "-S", "-", "-t", Target(window)}, &text);
    return text;
}

void Tmux::SendKeys(const std::string& window, const std::vector<std::string>& keys) const {
    std::vector<std::string> arguments = {"send-keys", "-t", Target(window)};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    Command(arguments);
}

bool Tmux::PaneDead(const std::string& window) const {
    std::string dead;
    return Command({"display-message", "-p", "-t", Target(window), "#{pane_dead}"}, &dead) &&
           dead.rfind("1", 0) == 0;
}

bool Tmux::WaitUntil(const std::function<bool()>& condition, int timeoutMs,
                     const std::function<void()>& meanwhile) {
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (NowMs() >= deadline) return false;
        int64_t before = NowMs();
        if (meanwhile) meanwhile();
        if (NowMs() - before < kPollPauseMs) Pause(kPollPauseMs);
    }
}

bool Tmux::WaitForText(const std::string& window, std::string_view text, int timeoutMs,
                       const std::function<void()>& meanwhile) const {
    return WaitUntil([&] { return Capture(window).find(text) != std::string::npos; }, timeoutMs,
                     meanwhile);
}

int PcColourOfText(std::string_view capture, std::string_view text) {
    size_t at = capture.find(text);
    if (at == std::string_view::npos) return -1;
    int foreground = 7;
    bool bold = false;
    for (size_t i = 0; i < at;) {
        if (capture[i] != '\x1b' || i + 1 >= at || capture[i + 1] != '[') {
            ++i;
            continue;
        }
        size_t end = i + 2;
        while (end < at &&
               (std::isdigit(static_cast<unsigned char>(capture[end])) || capture[end] == ';'))
            ++end;
        if (end >= at) break;
        if (capture[end] == 'm') {
            std::string_view params = capture.substr(i + 2, end - i - 2);
            std::vector<int> codes;
            int value = 0;
            for (char c : params) {
                if (c == ';') {
                    codes.push_back(value);
                    value = 0;
                } else {
                    value = value * 10 + (c - '0');
                }
            }
            codes.push_back(value);
            for (size_t k = 0; k < codes.size(); ++k) {
                int code = codes[k];
                if (code == 0) {
                    foreground = 7;
                    bold = false;
                } else if (code == 1) {
                    bold = true;
                } else if (code == 22) {
                    bold = false;
                } else if (code >= 30 && code <= 37) {
                    foreground = kAnsiToPc[code - 30];
                } else if (code == 39) {
                    foreground = 7;
                } else if (code >= 90 && code <= 97) {
                    foreground = kAnsiToPc[code - 90] + 8;
                } else if (code == 38 || code == 48) {
                    // 256-colour or true-colour forms: skip their arguments.
                    if (k + 1 < codes.size()) k += codes[k + 1] == 5 ? 2 : 4;
                }
            }
        }
        i = end + 1;
    }
    return foreground >= 8 ? foreground : foreground + (bold ? 8 : 0);
}

}  // namespace testsupport
