// Chromium and its driver, started, spoken to and ended.
#include "tests/e2e/WebBrowser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tests/support/Clock.h"

namespace e2e {

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kNode = "/usr/bin/node";

// The constructor looks for playwright-core here and Launch hands the same folder to node as
// NODE_PATH, so the check and the run agree.
std::string DriverModules() {
    return std::string(BINARY_DIR) + "/npm/doorwatch-tests/node_modules";
}

// A failed stat of whatever kind counts as absent.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A file that can't be opened reads as empty text; Launch relies on that while the browser has yet
// to write its port file.
std::string ReadFile(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// Reads a JSON string at text[at] (its opening quote); moves at past it.
std::string ReadJsonString(const std::string& text, size_t& at) {
    std::string out;
    // With no opening quote at this place nothing is read and at stays where it was.
    if (at >= text.size() || text[at] != '"') return out;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        char c = text[at];
        // A backslash that ends the text has nothing to escape and is kept as it stands.
        if (c != '\\' || at + 1 >= text.size()) {
            out += c;
            continue;
        }
        char e = text[++at];
        switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned cp = static_cast<unsigned>(
                    std::strtoul(text.substr(at + 1, 4).c_str(), nullptr, 16));
                at += 4;
                if (cp < 0x80) {
                    out += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    out += static_cast<char>(0xC0 | (cp >> 6));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (cp >> 12));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                }
                break;
            }
            // An escaped quote, backslash or slash stands for itself.
            default: out += e;
        }
    }
    // Past the closing quote. When the text ended without one, at lands beyond its end, so a
    // caller must check it against the size before reading on, as Rows does.
    ++at;
    return out;
}

}  // namespace

std::string JsonQuoted(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass for
        // control characters below 0x20.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Only the first thing found missing is named; missing_ left empty is what Available() reports as
// ready.
WebBrowser::WebBrowser() {
    if (!Exists(kChromium)) {
        missing_ = std::string("no Chromium at ") + kChromium +
                   " (scripts/install-deps.sh test installs Debian's chromium)";
    } else if (!Exists(kNode)) {
        missing_ = "no node at /usr/bin/node (scripts/install-deps.sh build installs it)";
    } else if (!Exists(DriverModules() + "/playwright-core")) {
        missing_ = "no playwright-core in " + DriverModules() + " (the build's npm step)";
    }
}

WebBrowser::~WebBrowser() {
    // The driver goes before the browser it is connected to: closing its standard input gives it
    // end of file, and it has five seconds to leave. Its output pipe stays open until last, so
    // that a late answer doesn't hit a broken pipe.
    if (toDriver_ >= 0) close(toDriver_);
    if (driver_ != nullptr) driver_->WaitForExit(5000);
    driver_.reset();
    // Asked to end first, so that it reaps its own helpers; then its group is killed.
    if (chromium_ != nullptr && !chromium_->Poll()) {
        chromium_->Signal(SIGTERM);
        chromium_->WaitForExit(5000);
    }
    chromium_.reset();
    if (fromDriver_ >= 0) close(fromDriver_);
}

bool WebBrowser::Launch(int timeoutMs) {
    if (!Available()) return false;
    profile_ = std::make_unique<testsupport::TempDir>();
    const std::string home = profile_->File("home");
    const std::string data = profile_->File("profile");
    profile_->Write("home/.keep", "");
    stderrPath_ = profile_->File("stderr.txt");
    // Browser and driver share this file as standard error, and Describe shows its tail.
    int err = open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    testsupport::ChildOptions browser;
    browser.program = kChromium;
    // Port 0 lets the browser pick a free port, so that tests side by side don't clash; the loop
    // below learns which one it took.
    browser.args = {"--headless",
                    "--disable-gpu",
                    "--disable-quic",
                    "--no-first-run",
                    "--disable-background-networking",
                    "--disable-component-update",
                    "--disable-sync",
                    "--remote-debugging-address=127.0.0.1",
                    "--remote-debugging-port=0",
                    "--user-data-dir=" + data};
    // Chromium's sandbox refuses root; any other user keeps it.
    if (geteuid() == 0) browser.args.push_back("--no-sandbox");
    browser.args.push_back("about:blank");
    // Everything it writes stays in the profile's folder, its temporary folders too.
    browser.env = {
        {"HOME", home}, {"XDG_CONFIG_HOME", home}, {"XDG_CACHE_HOME", home}, {"TMPDIR", home}};
    browser.stderrFd = err;
    chromium_ = std::make_unique<testsupport::ChildProcess>(browser);

    // The browser says where its DevTools listen in a file of its profile.
    const std::string portFile = data + "/DevToolsActivePort";
    // One deadline covers both the browser's start and the driver's connect.
    int64_t deadline = testsupport::NowMs() + timeoutMs;
    std::string port;
    while (port.empty()) {
        std::string text = ReadFile(portFile);
        size_t newline = text.find('\n');
        // Only a line with its newline counts, so a half-written file can't pass for a shorter
        // port number.
        if (newline != std::string::npos) port = text.substr(0, newline);
        if (!port.empty()) break;
        if (chromium_->Poll() || testsupport::NowMs() >= deadline) {
            if (err >= 0) close(err);
            return false;
        }
        // The pause between looks is a wait on the browser's exit, so that its early end is
        // noticed without sitting out the 20 ms.
        pollfd none{chromium_->ExitFd(), POLLIN, 0};
        poll(&none, 1, 20);
    }

    int in[2], out[2];
    // Close-on-exec keeps stray copies of these ends out of child processes; a copy of the writing
    // end held elsewhere would keep the driver from seeing end of file.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    testsupport::ChildOptions node;
    node.program = kNode;
    node.args = {std::string(SOURCE_DIR) + "/tests/e2e/browser/drive.js"};
    node.env = {{"NODE_PATH", DriverModules()}, {"HOME", home}, {"TMPDIR", home}};
    node.stdinFd = in[0];
    node.stdoutFd = out[1];
    node.stderrFd = err;
    driver_ = std::make_unique<testsupport::ChildProcess>(node);
    // The driver has its own copies. If out[1] stayed open here, reading fromDriver_ would never
    // report the driver's end.
    close(in[0]);
    close(out[1]);
    if (err >= 0) close(err);
    toDriver_ = in[1];
    fromDriver_ = out[0];
    // Answered reads until the pipe is empty; a blocking read would hang there after the last
    // byte.
    fcntl(fromDriver_, F_SETFL, fcntl(fromDriver_, F_GETFL) | O_NONBLOCK);
    // With 10000 ms allowed and 4000 spent, 6000 are left to connect. A spent deadline still gives
    // 1, enough for one short look.
    int left = static_cast<int>(deadline - testsupport::NowMs());
    return Run("{\"cmd\":\"connect\",\"endpoint\":" + JsonQuoted("http://127.0.0.1:" + port) + "}",
               left > 0 ? left : 1) &&
           Ok();
}

std::string WebBrowser::Open(const std::string& url) {
    return "{\"cmd\":\"open\",\"url\":" + JsonQuoted(url) + "}";
}

std::string WebBrowser::WaitText(const std::string& selector, const std::string& text,
                                 int timeoutMs) {
    // This time-out travels to the driver in the command; the wait in Run or Answered is separate
    // and should be the longer one.
    return "{\"cmd\":\"waitText\",\"selector\":" + JsonQuoted(selector) +
           ",\"text\":" + JsonQuoted(text) + ",\"timeoutMs\":" + std::to_string(timeoutMs) + "}";
}

std::string WebBrowser::WaitScreen(const std::string& text, int timeoutMs, bool gone) {
    return "{\"cmd\":\"waitScreen\",\"text\":" + JsonQuoted(text) +
           ",\"timeoutMs\":" + std::to_string(timeoutMs) +
           ",\"gone\":" + (gone ? "true" : "false") + "}";
}

std::string WebBrowser::Screen() {
    return "{\"cmd\":\"screen\"}";
}

std::string WebBrowser::Text(const std::string& selector) {
    return "{\"cmd\":\"text\",\"selector\":" + JsonQuoted(selector) + "}";
}

std::string WebBrowser::Count(const std::string& selector) {
    return "{\"cmd\":\"count\",\"selector\":" + JsonQuoted(selector) + "}";
}

std::string WebBrowser::Colour(const std::string& selector) {
    return "{\"cmd\":\"colour\",\"selector\":" + JsonQuoted(selector) + "}";
}

std::string WebBrowser::Click(const std::string& selector) {
    return "{\"cmd\":\"click\",\"selector\":" + JsonQuoted(selector) + "}";
}

std::string WebBrowser::Press(const std::string& key) {
    return "{\"cmd\":\"press\",\"key\":" + JsonQuoted(key) + "}";
}

std::string WebBrowser::Type(const std::string& text) {
    return "{\"cmd\":\"type\",\"text\":" + JsonQuoted(text) + "}";
}

void WebBrowser::Start(const std::string& command) {
    // Until the reply comes, Ok() is false and Status() is -1, so an old answer can't be taken for
    // the new one. Replies carry no number: wait for one before starting the next command.
    answer_.clear();
    waiting_ = true;
    std::string line = command + "\n";
    size_t done = 0;
    // A pipe may take only part of a long line, so the rest is sent in turn. A failed write ends
    // the loop silently and shows later as an answer that never comes.
    while (toDriver_ >= 0 && done < line.size()) {
        ssize_t n = write(toDriver_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

bool WebBrowser::Answered(int timeoutMs) {
    // With no command outstanding this is true at once, even before the first Start.
    if (!waiting_) return true;
    if (fromDriver_ < 0) return false;
    pollfd p{fromDriver_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) > 0) {
        char buffer[65536];
        ssize_t n;
        // Ends with -1 when the pipe is empty for now and with 0 when the driver has closed its
        // side.
        while ((n = read(fromDriver_, buffer, sizeof buffer)) > 0)
            pending_.append(buffer, static_cast<size_t>(n));
        if (n == 0) {
            // Marks the driver as gone, which lets Run give up before its deadline; a whole line
            // already read is still handed out below.
            close(fromDriver_);
            fromDriver_ = -1;
        }
    }
    size_t newline = pending_.find('\n');
    if (newline == std::string::npos) return false;
    // An answer may arrive in pieces, so it counts only once its newline is in; what follows stays
    // in pending_ for the next call.
    answer_ = pending_.substr(0, newline);
    pending_.erase(0, newline + 1);
    waiting_ = false;
    return true;
}

bool WebBrowser::Run(const std::string& command, int timeoutMs) {
    Start(command);
    int64_t deadline = testsupport::NowMs() + timeoutMs;
    // Waiting in slices of 20 ms keeps the overrun past the deadline to about one slice.
    while (!Answered(20)) {
        if (testsupport::NowMs() >= deadline || fromDriver_ < 0) return false;
    }
    return true;
}

bool WebBrowser::Ok() const {
    // Compares the first ten characters, so the driver must write "ok" first and without spaces.
    // An empty answer is not ok.
    return answer_.compare(0, 10, "{\"ok\":true") == 0;
}

int WebBrowser::Status() const {
    size_t at = answer_.find("\"status\":");
    // The 9 is the length of "status": with its quotes and colon; atoi stops at the first
    // character after the number.
    return at == std::string::npos ? -1 : std::atoi(answer_.c_str() + at + 9);
}

std::string WebBrowser::AnswerText() const {
    size_t at = answer_.find("\"text\":");
    if (at == std::string::npos) return "";
    at += 7;
    return ReadJsonString(answer_, at);
}

std::vector<std::string> WebBrowser::Rows() const {
    std::vector<std::string> rows;
    size_t at = answer_.find("\"rows\":[");
    if (at == std::string::npos) return rows;
    at += 8;
    // From ["a","b"] each pass reads one string and steps over the comma; the closing bracket ends
    // the loop, at once for an empty list.
    while (at < answer_.size() && answer_[at] == '"') {
        rows.push_back(ReadJsonString(answer_, at));
        if (at < answer_.size() && answer_[at] == ',') ++at;
    }
    return rows;
}

std::string WebBrowser::Describe() const {
    std::string text =
        "--- browser's last answer: " + (answer_.empty() ? "(none)" : answer_) + "\n";
    if (chromium_ != nullptr) text += "--- chromium: " + chromium_->Describe() + "\n";
    if (driver_ != nullptr) text += "--- driver: " + driver_->Describe() + "\n";
    if (!stderrPath_.empty()) {
        std::string err = ReadFile(stderrPath_);
        // Keeps the end, where the latest messages are: of 5000 bytes the first 1000 are dropped.
        if (err.size() > 4000) err = "..." + err.substr(err.size() - 4000);
        text += "--- their standard error:\n" + err;
    }
    return text;
}

}  // namespace e2e
