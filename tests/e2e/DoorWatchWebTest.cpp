// doorwatch --web against the real door: a headless door with a caller on its line, the
// view serving it on loopback, and the sysop in headless Chromium: the list, the node's
// screen, the keys and the chat, and what is refused without the token or from another
// origin.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/AnsiColour.h"
#include "tests/e2e/RemoteDoor.h"
#include "tests/e2e/WebBrowser.h"
#include "tests/support/Clock.h"

namespace {

using e2e::DoorSetUp;
using e2e::LineKind;
using e2e::RemoteDoor;
using e2e::WebBrowser;
using testsupport::ChildOptions;
using testsupport::ChildProcess;

// Limits each wait of these tests. Browse adds 5000 ms to it, so that a page wait given this same
// limit can run out and answer with its own failure before the test stops listening for it.
constexpr int kTimeoutMs = 15000;

// Path() is named here but not made. The refusal test makes it with a mode of its own, and its
// mkdir would fail with EEXIST if the folder were there already; the other tests leave the folder
// to the programs they start.
struct WatchFolder {
    testsupport::TempDir dir;
    std::string Path() const { return dir.File("watch"); }
    std::string Socket() const { return Path() + "/node4.sock"; }
};

// lstat looks at the name itself, so a socket file counts as existing whether or not anyone
// listens on it, and so does a link that leads nowhere.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// doorwatch --web on a port the system picks, and the address it printed.
class WebView {
  public:
    // Port 0 lets the kernel pick a free port, so tests can run side by side; the price is that
    // the port is known only from what doorwatch prints, and WaitForAddress has to succeed before
    // a request can be made. The extra arguments follow --web and its address.
    explicit WebView(const WatchFolder& folder, std::vector<std::string> extra = {}) {
        int out[2];
        // O_CLOEXEC keeps both ends out of the other children a test starts; a copy of the write
        // end held by a door or a browser would hide doorwatch's end of output. If no pipe can be
        // had, process_ stays null and out_ stays -1, and WaitForAddress then returns false at
        // once.
        if (pipe2(out, O_CLOEXEC) != 0) return;
        ChildOptions o;
        o.program = DOORWATCH_BIN;
        o.args = {"--web", "127.0.0.1:0"};
        o.args.insert(o.args.end(), extra.begin(), extra.end());
        o.env["DOORLIB_WATCH_DIR"] = folder.Path();
        // Both outputs share the one pipe, so an error message from doorwatch lands in Output()
        // and is shown by the assertion that failed.
        o.stdoutFd = out[1];
        o.stderrFd = out[1];
        process_ = std::make_unique<ChildProcess>(o);
        // The parent's copy of the write end has to go: while it is open, read() gets no end of
        // file when doorwatch exits, and WaitForAddress would sit out its whole time.
        close(out[1]);
        out_ = out[0];
    }
    ~WebView() {
        // Runs ahead of process_'s own destructor, since members are destroyed after this body.
        // Tests that care how doorwatch ends send SIGTERM and wait for it themselves.
        if (out_ >= 0) close(out_);
    }

    // Reads its output until the address comes (or it ends, or the time is up).
    bool WaitForAddress(int timeoutMs) {
        int64_t deadline = testsupport::NowMs() + timeoutMs;
        // The text is searched afresh after each read, because the line may come in pieces.
        while (Address().empty()) {
            int left = static_cast<int>(deadline - testsupport::NowMs());
            if (left <= 0 || out_ < 0) return false;
            pollfd p{out_, POLLIN, 0};
            // A poll that times out or is interrupted by a signal goes round again, and the
            // deadline above decides whether to give up.
            if (poll(&p, 1, left) <= 0) continue;
            char buffer[1024];
            ssize_t n = read(out_, buffer, sizeof buffer);
            // Zero is the end of the output: doorwatch has exited without printing an address, and
            // output_ holds whatever reason it gave.
            if (n <= 0) return false;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    // http://127.0.0.1:PORT/?token=...
    std::string Address() const {
        size_t at = output_.find("http://");
        if (at == std::string::npos) return "";
        size_t end = output_.find('\n', at);
        return end == std::string::npos ? "" : output_.substr(at, end - at);
    }
    std::string Base() const { return Address().substr(0, Address().find("/?token=")); }
    std::string Token() const { return Address().substr(Address().find("token=") + 6); }
    // Searches from the right, as the colon after "http" comes first.
    int Port() const { return std::stoi(Base().substr(Base().rfind(':') + 1)); }
    ChildProcess& Process() { return *process_; }
    // Holds what was read up to the address; nothing reads the pipe after that.
    const std::string& Output() const { return output_; }

  private:
    std::unique_ptr<ChildProcess> process_;
    int out_ = -1;
    std::string output_;
};

// One request on a connection of its own; the answer's status line and headers.
// The whole answer is in: its head, and as much body as its Content-Length says.
bool Whole(const std::string& answer) {
    // In "HTTP/1.1 200 OK", "Content-Length: 5", blank line, "hello", the head ends at offset 34,
    // so the answer is whole at 34 + 4 + 5 = 43 bytes. The 4 is the blank line's own "\r\n\r\n".
    size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t at = answer.find("Content-Length: ");
    // With no length in the head, the answer is whole when the head is: that is how a 101 ends,
    // which has no body. A match past the head's end is text of the body and not a header, so it
    // is ignored too.
    if (at == std::string::npos || at > end) return true;
    return answer.size() >= end + 4 + std::stoul(answer.substr(at + 16));
}

// Returns whatever came, which is empty if the connection failed and cut short if the time ran out
// or the server closed. Nothing is reported here; the caller's comparison fails instead and prints
// the answer.
std::string Request(int port, const std::string& request, const std::string& until = "") {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        int64_t deadline = testsupport::NowMs() + kTimeoutMs;
        // Two ways to know when to stop: by the HTTP length when until is empty, else by the text
        // itself. WebSocket messages follow the 101 without any length in its head, so Whole would
        // stop before them; a server sends them unmasked, which lets a plain search find their
        // text.
        while (until.empty() ? !Whole(answer) : answer.find(until) == std::string::npos) {
            int left = static_cast<int>(deadline - testsupport::NowMs());
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) break;
            char buffer[4096];
            ssize_t n = read(fd, buffer, sizeof buffer);
            // The server closed or the read failed; what has come so far is still returned.
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return answer;
}

// Each header passed in brings its own "\r\n"; the blank line that ends the head is added here, so
// a caller must not add it.
std::string Get(int port, const std::string& target,
                const std::string& headers = "Connection: close\r\n") {
    return Request(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\n" + headers + "\r\n");
}

// A WebSocket's upgrade; with until, what its first messages say is read up to that text.
std::string Upgrade(int port, const std::string& target, const std::string& origin,
                    const std::string& until = "") {
    // An empty origin leaves the Origin header out altogether, which is a case of its own and not
    // the same as sending it empty. The key can be constant because no test looks at the accept
    // value worked out from it.
    return Request(
        port,
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
            (origin.empty() ? "" : "Origin: " + origin + "\r\n") + "\r\n",
        until);
}

// An empty answer gives an empty line, since substr takes npos as "to the end"; a failed
// connection therefore shows up as a wrong status.
std::string StatusLine(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

// The door and the WebView must be given the same folder: the socket the door makes there is where
// the two meet.
DoorSetUp HeadlessDoor(const WatchFolder& folder) {
    DoorSetUp setUp;
    setUp.example = "sf";  // node 4, an ANSI caller
    setUp.line = LineKind::kPty;
    setUp.env["DOORLIB_CONSOLE"] = "none";
    setUp.env["DOORLIB_WATCH_DIR"] = folder.Path();
    return setUp;
}

// Reads the door's two sides and the browser until the condition holds.
bool WaitAll(RemoteDoor& door, WebBrowser* browser, const std::function<bool()>& condition,
             int timeoutMs = kTimeoutMs) {
    int64_t deadline = testsupport::NowMs() + timeoutMs;
    for (;;) {
        // Tested ahead of the deadline, so a condition met by the last read still counts. It is
        // run many times, also inside door.WaitFor, and so must bear repeating.
        if (condition()) return true;
        if (testsupport::NowMs() >= deadline) return false;
        // The door is read even while the test waits for the browser: output nobody takes from a
        // pty fills its buffer, and the door would then block in its write and stop serving the
        // watch socket.
        door.WaitFor(condition, 5);
        if (browser != nullptr) browser->Answered(5);
    }
}

// Runs a browser command to its answer while the door is read.
bool Browse(RemoteDoor& door, WebBrowser& browser, const std::string& command) {
    // Starts the command without waiting, so that the door can be read meanwhile: the page may
    // need the door to draw before it can answer. False means either no answer in time or an
    // answer that reports failure; the results are read from the browser afterwards.
    browser.Start(command);
    return WaitAll(
               door, &browser, [&] { return !browser.Answer().empty(); }, kTimeoutMs + 5000) &&
           browser.Ok();
}

std::string Describe(RemoteDoor& door, WebBrowser& browser, WebView& view) {
    return door.Describe() + browser.Describe() + "--- doorwatch --web (" +
           view.Process().Describe() + "):\n" + view.Output();
}

std::string RowsText(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& r : rows) text += r + "\n";
    return text;
}

// Takes off trailing blanks but leaves leading ones, which place the text on its row and have to
// match.
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// No door runs here. A WebSocket that passes gets its 101 although node 4 has none, so the
// statuses tell of the token and the origin alone.
TEST(DoorWatchWeb, RefusesRequestsWithoutTheTokenAndWebSocketsFromOtherOrigins) {
    WatchFolder folder;
    WebView view(folder, {"--origin", "https://bbs.example.org"});
    ASSERT_TRUE(view.WaitForAddress(kTimeoutMs)) << view.Output();
    EXPECT_EQ(view.Address().rfind("http://127.0.0.1:", 0), 0u) << view.Address();
    EXPECT_GE(view.Token().size(), 32u);  // 128 bits at least, in hex

    const int port = view.Port();
    const std::string token = view.Token();
    // The wrong token has the right length and differs in its first character only: an 'a' becomes
    // 'b', anything else becomes 'a', so it differs whatever was drawn.
    std::string wrong = token;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    // The requests are made while this table is being filled, one after another, and the loop
    // below merely compares. The first row must stay the page with its token, as its headers are
    // looked at again after the loop. The path with ".." goes out as written, since Request tidies
    // nothing.
    const struct {
        const char* what;
        std::string answer;
        const char* status;
    } cases[] = {
        {"the page with its token", Get(port, "/?token=" + token), "HTTP/1.1 200 OK"},
        {"the page without", Get(port, "/"), "HTTP/1.1 403 Forbidden"},
        {"a wrong token", Get(port, "/?token=" + wrong), "HTTP/1.1 403 Forbidden"},
        {"a token cut short", Get(port, "/?token=" + token.substr(1)), "HTTP/1.1 403 Forbidden"},
        {"the terminal's script without", Get(port, "/xterm.js"), "HTTP/1.1 403 Forbidden"},
        {"the list without", Get(port, "/nodes?name=4"), "HTTP/1.1 403 Forbidden"},
        {"a file of the disk", Get(port, "/../../etc/passwd?token=" + token),
         "HTTP/1.1 404 Not Found"},
        {"a broken request", Request(port, "GET / HTTP/1.1\r\nHost x\r\n\r\n"),
         "HTTP/1.1 400 Bad Request"},
        {"a post",
         Request(port,
                 "POST /?token=" + token +
                     " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
         "HTTP/1.1 405 Method Not Allowed"},
        {"a WebSocket without the token",
         Upgrade(port, "/watch?name=4", "http://127.0.0.1:" + std::to_string(port)),
         "HTTP/1.1 403 Forbidden"},
        {"a WebSocket from another site",
         Upgrade(port, "/watch?name=4&token=" + token, "http://evil.example"),
         "HTTP/1.1 403 Forbidden"},
        {"a WebSocket from another port",
         Upgrade(port, "/watch?name=4&token=" + token, "http://127.0.0.1:1"),
         "HTTP/1.1 403 Forbidden"},
        {"a WebSocket without an origin", Upgrade(port, "/watch?name=4&token=" + token, ""),
         "HTTP/1.1 403 Forbidden"},
        {"a WebSocket from the view",
         Upgrade(port, "/watch?name=4&token=" + token, "http://localhost:" + std::to_string(port)),
         "HTTP/1.1 101 Switching Protocols"},
        {"a WebSocket from the proxy",
         Upgrade(port, "/watch?name=4&token=" + token, "https://bbs.example.org"),
         "HTTP/1.1 101 Switching Protocols"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusLine(c.answer), c.status) << c.what << ":\n" << c.answer;
    }
    EXPECT_NE(cases[0].answer.find("Content-Security-Policy: default-src 'none'"),
              std::string::npos)
        << cases[0].answer;

    // The list is made as doorwatch's: nothing yet here, and nothing refused.
    std::string list = Get(port, "/nodes?token=" + token);
    // The blank line in the search ties the text to the start of the body. The watch folder has
    // not been made by this test, so this also shows that a missing folder gives an empty list and
    // not a refusal.
    EXPECT_NE(list.find("\r\n\r\n{\"nodes\":[],\"refused\":[]}"), std::string::npos) << list;

    // It ends on SIGTERM, with status 0.
    view.Process().Signal(SIGTERM);
    ASSERT_TRUE(view.Process().WaitForExit(kTimeoutMs));
    EXPECT_EQ(view.Process().ExitCode(), 0);
}

// Runs doorwatch to its end; what it wrote on both outputs goes to *output.
int RunDoorwatch(const std::vector<std::string>& args, std::string* output) {
    // Output is added to what *output holds, so callers pass an empty string. -1 stands for no
    // pipe or no end in time; a command line served by mistake would run on and give that instead
    // of 2.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    ChildOptions o;
    o.program = DOORWATCH_BIN;
    o.args = args;
    o.stdoutFd = o.stderrFd = out[1];
    ChildProcess child(o);
    // Without this the loop below would get no end of file after doorwatch exits, and each call
    // would last until the deadline.
    close(out[1]);
    int64_t deadline = testsupport::NowMs() + kTimeoutMs;
    // The pipe is emptied before the exit is waited for: a child that filled it would block in its
    // write and not end.
    for (;;) {
        int left = static_cast<int>(deadline - testsupport::NowMs());
        pollfd p{out[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) break;
        char buffer[4096];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output->append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    return child.WaitForExit(kTimeoutMs) ? child.ExitCode() : -1;
}

TEST(DoorWatchWeb, CommandLinesItCannotServeAreRefusedWithTheirReason) {
    // Each row is wrong in one way. 65536 is one past the highest port; "::1:8080" could be an
    // address or an address with a port; the rows with "0" have a good port, so that what follows
    // it is what gets refused.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--web"}, 2, "doorwatch: --web needs [HOST:]PORT"},
        {{"--web", "65536"}, 2, "the port is a number from 0 to 65535"},
        {{"--web", "::1:8080"}, 2, "an IPv6 address goes in brackets before the port"},
        {{"--web", "0", "4"}, 2, "--web serves every node; name none"},
        {{"--web", "0", "--origin"}, 2, "--origin needs an ORIGIN"},
        {{"--web", "0", "--origin", "bbs.example.org"}, 2, "an origin is http:// or https://"},
        {{"--origin", "https://bbs.example.org"}, 2, "--origin goes with --web"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(RunDoorwatch(c.args, &output), c.status) << c.args[0] << ": " << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        // No address was printed, so the refusal came before any serving began.
        EXPECT_EQ(output.find("token="), std::string::npos) << output;
    }
}

// The same trust as doorwatch's: a folder others may open is listed as refused, and its
// socket is never attached to.
TEST(DoorWatchWeb, AFolderOthersMayOpenIsRefusedAndNeverAttached) {
    WatchFolder folder;
    ASSERT_EQ(mkdir(folder.Path().c_str(), 0755), 0);
    // mkdir's mode is cut down by the umask: under 077 the 0755 above would come out as 0700, the
    // very mode a watch folder should have, and nothing would be refused. chmod sets it exactly.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    // Plays the door's part without accepting anything. Once listen has run, the kernel queues a
    // connection by itself, so an attempt to attach can be seen later even though nobody answered
    // it.
    int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", folder.Socket().c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    WebView view(folder);
    ASSERT_TRUE(view.WaitForAddress(kTimeoutMs)) << view.Output();
    const std::string token = view.Token();
    std::string list = Get(view.Port(), "/nodes?token=" + token);
    EXPECT_NE(list.find("{\"nodes\":[],\"refused\":[\"" + folder.Path() +
                        ": is open to other users (mode 0755), where a watch folder is 0700; "
                        "holds node4.sock\"]}"),
              std::string::npos)
        << list;
    // A node page asking for it gets no door, and the socket no connection.
    std::string upgrade =
        Upgrade(view.Port(), "/watch?name=4&token=" + token,
                "http://127.0.0.1:" + std::to_string(view.Port()), "No door is running on node 4");
    // The token and origin are good, so the upgrade itself succeeds; that there is no door comes
    // as a message behind it, which is why Upgrade was given a text to read up to.
    EXPECT_EQ(StatusLine(upgrade), "HTTP/1.1 101 Switching Protocols");
    EXPECT_NE(upgrade.find("No door is running on node 4"), std::string::npos) << upgrade;
    // A listening socket is readable when a connection waits in its queue. Both the list and the
    // node's answer are in by now, so an attempt made for either would be queued already and a
    // poll without waiting is enough.
    pollfd p{listener, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);  // no connection came
    close(listener);
    // Refusing the folder removed nothing from it.
    EXPECT_TRUE(Exists(folder.Socket()));
}

// One long session, each step resting on the last: the door waits at its prompt, the page attaches
// and takes the keys, HOME and F10 need those keys, and the door's end is seen by the page still
// open on it.
TEST(DoorWatchWeb, ListsTheNodeShowsItsScreenAndChatsFromTheBrowser) {
    WebBrowser browser;
    if (!browser.Available()) GTEST_SKIP() << "no browser to test in: " << browser.Missing();
    WatchFolder folder;
    RemoteDoor door(HeadlessDoor(folder));
    // A reference to the live screen, which changes as the door is read; the conditions below see
    // the new text without fetching it again.
    testsupport::VirtualTerminal& caller = door.Remote().Screen();
    ASSERT_TRUE(door.WaitForCallerText("< ENTER >", kTimeoutMs)) << door.Describe();
    // The prompt on the caller's line does not prove that the socket is there, so it is waited for
    // as well before the view starts.
    ASSERT_TRUE(WaitAll(door, nullptr, [&] { return Exists(folder.Socket()); })) << door.Describe();

    WebView view(folder);
    ASSERT_TRUE(view.WaitForAddress(kTimeoutMs)) << view.Output();
    ASSERT_TRUE(browser.Launch(kTimeoutMs)) << browser.Describe();

    // Without the token, the browser gets nothing but the refusal.
    ASSERT_TRUE(Browse(door, browser, WebBrowser::Open(view.Base() + "/")))
        << Describe(door, browser, view);
    EXPECT_EQ(browser.Status(), 403);

    // A node no door runs on: the page says so.
    ASSERT_TRUE(Browse(door, browser,
                       WebBrowser::Open(view.Base() + "/node?name=9&token=" + view.Token())));
    ASSERT_TRUE(Browse(door, browser,
                       WebBrowser::WaitText("#status", "No door is running on node 9", kTimeoutMs)))
        << Describe(door, browser, view);

    // The list: the node, its caller and door.
    ASSERT_TRUE(Browse(door, browser, WebBrowser::Open(view.Address())))
        << Describe(door, browser, view);
    EXPECT_EQ(browser.Status(), 200);
    ASSERT_TRUE(
        Browse(door, browser, WebBrowser::WaitText("#nodes tbody", "RON PRICE", kTimeoutMs)))
        << Describe(door, browser, view);
    ASSERT_TRUE(Browse(door, browser, WebBrowser::Text("#nodes tbody tr")));
    // The row's text has to begin with the node number; a 4 elsewhere in it would not do.
    EXPECT_EQ(browser.AnswerText().rfind("4", 0), 0u) << browser.AnswerText();

    // The node's page from the list: the door's whole screen, box and status bar.
    door.Settle(200, kTimeoutMs);
    door.Remote().ClearOutput();
    ASSERT_TRUE(Browse(door, browser, WebBrowser::Click("#nodes tbody a")))
        << Describe(door, browser, view);
    ASSERT_TRUE(Browse(door, browser, WebBrowser::WaitScreen("[HOME] For Help", kTimeoutMs)))
        << Describe(door, browser, view);
    ASSERT_TRUE(
        Browse(door, browser, WebBrowser::WaitText("#status", "You have the keys", kTimeoutMs)))
        << Describe(door, browser, view);
    ASSERT_TRUE(Browse(door, browser, WebBrowser::WaitText("#help", "ALT+D", kTimeoutMs)));
    ASSERT_TRUE(Browse(door, browser, WebBrowser::Screen()));
    std::vector<std::string> rows = browser.Rows();
    ASSERT_EQ(rows.size(), 25u) << RowsText(rows);
    // rows counts from 0 and the caller's screen from 1. Row 24 is left out of the comparison
    // because the page has the sysop's status bar there, checked below as rows[23].
    for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(rows[row - 1], Trimmed(caller.Row(row))) << "row " << row << "\n"
                                                           << RowsText(rows);
    }
    EXPECT_NE(rows[23].find("RON PRICE"), std::string::npos) << RowsText(rows);
    // In the PC's colours: the status bar black on grey, the box in bright ones.
    ASSERT_TRUE(Browse(door, browser,
                       WebBrowser::Count("#screen .xterm-rows > div:nth-child(24) .xterm-bg-7")));
    // Status() holds the page's HTTP status after Open, but the number of matching elements after
    // Count.
    EXPECT_GT(browser.Status(), 0) << browser.Answer();
    // The colour is taken from the caller's screen, so the test does not depend on which ones the
    // example draws in. Blanks are passed over, as their foreground is not seen.
    int bright = -1;  // a bright colour the caller sees text in
    for (int row = 1; row <= 23 && bright < 0; ++row) {
        for (int column = 1; column <= 80 && bright < 0; ++column) {
            const auto cell = caller.CellAt(column, row);
            if (cell.PcForeground() >= 8 && cell.utf8 != " ") bright = cell.PcForeground();
        }
    }
    // Stops here if the caller has no bright text, since the sums below would mean nothing with
    // -1.
    ASSERT_GE(bright, 8) << caller.Text();
    // The PC and ANSI number their colours differently, with red and blue changed over. Bright
    // blue is 9 on the PC: 9 & 7 is 1, ANSI's blue is 4, and 8 + 4 gives the class xterm-fg-12.
    const int ansi = 8 + pc::AnsiColourOfPc(bright & 7);
    ASSERT_TRUE(Browse(door, browser,
                       WebBrowser::Count("#screen .xterm-rows .xterm-fg-" + std::to_string(ansi))));
    EXPECT_GT(browser.Status(), 0) << "PC colour " << bright << ": " << browser.Answer();
    // Drawn in the PC's own shades, not the browser's terminal's.
    const char* kBrightShades[] = {"rgb(85, 85, 85)",   "rgb(85, 85, 255)",  "rgb(85, 255, 85)",
                                   "rgb(85, 255, 255)", "rgb(255, 85, 85)",  "rgb(255, 85, 255)",
                                   "rgb(255, 255, 85)", "rgb(255, 255, 255)"};
    ASSERT_TRUE(
        Browse(door, browser,
               WebBrowser::Colour("#screen .xterm-rows .xterm-fg-" + std::to_string(ansi))));
    // The shades are listed in the PC's order, so the index is bright & 7 and not the ANSI number:
    // 9 gives "rgb(85, 85, 255)". Only the start is compared, as the answer goes on with the
    // background.
    EXPECT_EQ(browser.AnswerText().rfind(kBrightShades[bright & 7], 0), 0u)
        << "PC colour " << bright << ": " << browser.AnswerText();
    ASSERT_TRUE(Browse(door, browser,
                       WebBrowser::Colour("#screen .xterm-rows > div:nth-child(24) .xterm-bg-7")));
    EXPECT_NE(browser.AnswerText().find(" on rgb(170, 170, 170)"), std::string::npos)
        << browser.AnswerText();
    // The box is drawn in its code page 437 glyphs.
    EXPECT_NE(RowsText(rows).find("\u2550"), std::string::npos) << RowsText(rows);
    // Someone watches, and the caller gets not a byte for it.
    door.Settle(200, kTimeoutMs);
    EXPECT_EQ(door.Remote().Output(), "");

    // One holder of the keys: a doorwatch in a terminal now watches only, and is told who.
    {
        ChildOptions o;
        o.program = DOORWATCH_BIN;
        o.args = {"4"};
        o.env["TERM"] = "xterm-256color";
        o.env["DOORLIB_WATCH_DIR"] = folder.Path();
        // 26 rows: the node's 25 and, below them, doorwatch's own line, which is the one read
        // here.
        testsupport::TerminalProgram watcher(o, 26, 80);
        // WaitAll reads the door and the browser but knows nothing of this watcher, so the
        // condition has to pump its terminal itself; otherwise its screen would stay empty.
        ASSERT_TRUE(WaitAll(door, &browser, [&] {
            watcher.Terminal().Pump(5);
            return watcher.Screen().Row(26).find("@web has the keys") != std::string::npos;
        })) << watcher.Screen().Text();
        EXPECT_NE(watcher.Screen().Row(26).find("watching only"), std::string::npos);
        watcher.Send("\x1d");  // detaches
        ASSERT_TRUE(WaitAll(door, &browser, [&] {
            watcher.Terminal().Pump(5);
            return watcher.Process().Poll();
        })) << watcher.Screen().Text();
    }

    // HOME, from the page's button and from its keyboard: the status bar's help, on and off.
    ASSERT_TRUE(Browse(door, browser, WebBrowser::Click("#keys button[data-key=HOME]")));
    ASSERT_TRUE(Browse(door, browser, WebBrowser::WaitScreen("Drop To DOS", kTimeoutMs)))
        << Describe(door, browser, view);
    ASSERT_TRUE(Browse(door, browser, WebBrowser::Press("Home")));
    ASSERT_TRUE(Browse(door, browser, WebBrowser::WaitScreen("Drop To DOS", kTimeoutMs, true)))
        << Describe(door, browser, view);

    // F10 from the page: the chat, each side's typing on the other's screen.
    ASSERT_TRUE(Browse(door, browser, WebBrowser::Click("#screen")));
    ASSERT_TRUE(Browse(door, browser, WebBrowser::Press("F10")));
    // The caller's screen and the page are waited for separately, since the chat reaches them by
    // different ways and in no fixed order.
    ASSERT_TRUE(WaitAll(door, &browser, [&] { return caller.Contains("[ Chat Mode ]"); }))
        << Describe(door, browser, view);
    ASSERT_TRUE(Browse(door, browser, WebBrowser::WaitScreen("[ Chat Mode ]", kTimeoutMs)))
        << Describe(door, browser, view);
    ASSERT_TRUE(Browse(door, browser, WebBrowser::Type("Hello caller")));
    door.Remote().Send("hi sysop");
    // The whole row is compared, so the sysop's words must stand there complete, with none of the
    // caller's typing mixed in though both were sent before either was checked.
    ASSERT_TRUE(WaitAll(door, &browser, [&] { return caller.Row(1) == "Hello caller"; }))
        << Describe(door, browser, view);
    ASSERT_TRUE(Browse(door, browser, WebBrowser::WaitScreen("hi sysop", kTimeoutMs)))
        << Describe(door, browser, view);

    // ESC ends it: the door's screen again on both sides.
    ASSERT_TRUE(Browse(door, browser, WebBrowser::Press("Escape")));
    // Both halves are needed: the chat gone could be a cleared screen, and the prompt back shows
    // that the door's screen was restored.
    ASSERT_TRUE(WaitAll(door, &browser, [&] {
        return !caller.Contains("[ Chat Mode ]") && caller.Contains("< ENTER >");
    })) << Describe(door, browser, view);
    ASSERT_TRUE(Browse(door, browser, WebBrowser::WaitScreen("[ Chat Mode ]", kTimeoutMs, true)))
        << Describe(door, browser, view);

    // The caller's ENTER ends the door, and the page says so.
    door.Remote().Send("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << Describe(door, browser, view);
    EXPECT_EQ(door.Process().ExitCode(), 0);
    ASSERT_TRUE(Browse(door, browser, WebBrowser::WaitText("#status", "has ended", kTimeoutMs)))
        << Describe(door, browser, view);

    // The view outlives the door it was showing: it is still there to be ended by the signal, and
    // ends with status 0.
    view.Process().Signal(SIGTERM);
    ASSERT_TRUE(view.Process().WaitForExit(kTimeoutMs)) << view.Output();
    EXPECT_EQ(view.Process().ExitCode(), 0);
}

}  // namespace
