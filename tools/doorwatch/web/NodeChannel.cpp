// One node page's WebSocket and its door.
#include "tools/doorwatch/web/NodeChannel.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <string>

#include "platform/host/watch/WatchProtocol.h"
#include "tools/doorwatch/CellScreen.h"
#include "tools/doorwatch/DoorReader.h"
#include "tools/doorwatch/NodeList.h"
#include "tools/doorwatch/web/BrowserInput.h"
#include "tools/doorwatch/web/WebAccess.h"

namespace doorwatch::web {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace watch = pc::host::watch;

using ErrorCode = boost::system::error_code;

// Keys waiting for a door too busy to read them, as doorwatch keeps them.
constexpr size_t kMaxQueued = 256;
// Screens wait while the page has this many messages still to take: the next one drawn
// then holds every change meanwhile, so a slow browser costs the door nothing.
constexpr size_t kMaxPagePending = 2;
// Bells beyond this many messages waiting are not worth keeping.
constexpr size_t kMaxBells = 8;
// Well above kMaxBrowserMessage: a message of 4097 to 65536 bytes still arrives whole and is
// dropped by ReadBrowserInput, while a longer one fails the read and PageSaid detaches.
constexpr size_t kMaxPageMessage = 64 * 1024;

// Joins one page's WebSocket to one door's socket in asynchronous steps. After the handshake a
// survey finds the door, Connect sends the attach message, and the door's answer decides whether
// the channel is attached. From then on door messages change screen_ and page messages become
// keys, with a queue for each direction. Each pending operation holds a shared_ptr to the channel,
// so it lives until the last handler has run. End is the way out with a reason for the page; when
// the page goes first, only the door is closed.
class Channel : public std::enable_shared_from_this<Channel> {
  public:
    Channel(WebContext& context, beast::tcp_stream stream, http::request<http::string_body> request)
        : context_(context),
          ws_(std::move(stream)),
          door_(ws_.get_executor()),
          request_(std::move(request)) {
        name_ = watch::CleanDescription(QueryValue(request_.target(), "name"));
        screen_.Resize(CellScreen::kRows, CellScreen::kColumns);
    }

    void Start();

  private:
    void Accepted(ErrorCode ec);
    void Found(const Survey& survey);
    void Connect(const NodeEntry& entry);
    void WaitDoor();
    void ReadDoor();
    void HandleAnswer(const uint8_t* message, size_t size);
    void HandleNews(const uint8_t* message, size_t size);
    void SendToDoor();
    void ReadPage();
    void PageSaid(ErrorCode ec);
    void ToPage(std::string message);
    void WritePage();
    void Written(ErrorCode ec);
    void DrawScreen();
    void SayHolder();
    void End(const std::string& text);
    void CloseDoor();

    WebContext& context_;
    websocket::stream<beast::tcp_stream> ws_;
    // Built from ws_'s executor, so ws_ has to stay declared before it.
    asio::posix::stream_descriptor door_;
    http::request<http::string_body> request_;
    std::string name_;
    CellScreen screen_;
    beast::flat_buffer fromPage_;
    // async_write reads the front string in place, so it must not move or be freed until that
    // write ends; push_back on a deque leaves the strings already there where they are.
    std::deque<std::string> toPage_;
    bool writing_ = false;
    bool screenWaiting_ = false;
    std::deque<std::string> toDoor_;
    // A wait for the door to become writable is pending; it keeps SendToDoor from starting a
    // second.
    bool doorWriteWaiting_ = false;
    bool attached_ = false;
    bool keys_ = false;
    std::string holder_;
    bool ended_ = false;  // told the page its end; closes once that is written
    bool closing_ = false;
    bool pageGone_ = false;
};

void Channel::Start() {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // A longer paste is read and dropped (BrowserInput), not taken for a broken page.
    ws_.read_message_max(kMaxPageMessage);
    ws_.async_accept(request_, [self = shared_from_this()](ErrorCode ec) { self->Accepted(ec); });
}

// Reading starts before the survey is asked, so a page that closes meanwhile sets pageGone_ and
// Found connects to no door.
void Channel::Accepted(ErrorCode ec) {
    if (ec) return;
    ReadPage();
    if (name_.empty()) {
        End("No node was named.");
        return;
    }
    context_.surveys.Ask(
        [self = shared_from_this()](std::shared_ptr<const Survey> s) { self->Found(*s); });
}

// The name as doorwatch NODE takes it: the list's name, or a node number on which one
// door runs.
void Channel::Found(const Survey& survey) {
    if (ended_ || pageGone_) return;
    // These point into survey, which the handler in Accepted keeps alive for this call. An exact
    // name beats a node number: for "4", an entry named "4" is taken even when two doors run on
    // node 4.
    const NodeEntry* exact = nullptr;
    std::vector<const NodeEntry*> matches;
    for (const NodeEntry& n : survey.nodes) {
        if (n.Name() == name_) exact = &n;
        if (n.Name() == name_ || std::to_string(n.node) == name_) matches.push_back(&n);
    }
    if (exact != nullptr) {
        Connect(*exact);
    } else if (matches.size() == 1) {
        Connect(*matches[0]);
    } else if (matches.empty()) {
        End("No door is running on node " + name_ + ".");
    } else {
        End(std::to_string(matches.size()) + " doors run on node " + name_ +
            "; choose one from the list.");
    }
}

void Channel::Connect(const NodeEntry& entry) {
    uid_t doorUser = 0;
    bool refused = false;
    std::string error;
    int fd = ConnectToDoor(*entry.folder, entry.socketName, &doorUser, &error, &refused);
    if (fd < 0) {
        End("Node " + name_ + ": " + error + ".");
        return;
    }
    // door_ owns fd from here, so the End calls below close it through CloseDoor; attached_ is
    // still false, so no detach is sent.
    door_.assign(fd);
    uint8_t buffer[watch::kMaxMessage];
    watch::Writer hello(buffer);
    hello.Byte(watch::kAttach).Byte(watch::kVersion).Text(context_.watcher);
    int sent = watch::Send(fd, hello.Data(), hello.Size());
    // 0 means the door could take nothing now, below 0 that the send failed. Unlike keys, the
    // attach message is not queued for another try.
    if (sent <= 0) {
        End(sent == 0 ? "Node " + name_ + " does not take watchers now."
                      : "Node " + name_ + " closed the connection.");
        return;
    }
    WaitDoor();
}

// One wait gives one ReadDoor, which has to call this again to hear more. Closing door_ ends the
// wait with an error, and the chain stops.
void Channel::WaitDoor() {
    door_.async_wait(asio::posix::descriptor_base::wait_read,
                     [self = shared_from_this()](ErrorCode ec) {
                         if (!ec) self->ReadDoor();
                     });
}

// Takes up to 64 messages before returning to the event loop, so a talkative door cannot hold up
// the other work there; the next wait picks up the rest. ended_ is tested each round because a
// handler may have closed door_.
void Channel::ReadDoor() {
    uint8_t buffer[watch::kMaxMessage];
    for (int n = 0; n < 64 && !ended_; ++n) {
        int fd = -1;
        ssize_t size = watch::Receive(door_.native_handle(), buffer, sizeof buffer, &fd);
        if (fd >= 0) close(fd);  // a door passes this watcher no terminal
        // 0 is an empty queue, not a closed door.
        if (size == 0) break;
        if (size < 0) {
            End(attached_ ? "The connection to node " + name_ + " was lost."
                          : "Node " + name_ + " closed the connection.");
            return;
        }
        if (attached_) {
            HandleNews(buffer, static_cast<size_t>(size));
        } else {
            HandleAnswer(buffer, static_cast<size_t>(size));
        }
    }
    if (ended_) return;
    // One draw after the whole batch, so 64 screen changes cost the page at most one message.
    DrawScreen();
    WaitDoor();
}

void Channel::HandleAnswer(const uint8_t* message, size_t size) {
    Answer answer = ReadAnswer(message, size);
    switch (answer.kind) {
        case Answer::Kind::kRefused: End("Node " + name_ + " refused: " + answer.text); return;
        case Answer::Kind::kUnknown:
            End("Node " + name_ + " answered in a way this doorwatch does not know.");
            return;
        case Answer::Kind::kWelcome: break;
    }
    attached_ = true;
    keys_ = answer.keys;
    holder_ = answer.text;
    SayHolder();
}

// ReadNews puts screen changes straight into screen_, so kScreen needs nothing here: ReadDoor
// draws after the batch.
void Channel::HandleNews(const uint8_t* message, size_t size) {
    News news = ReadNews(message, size, screen_);
    switch (news.kind) {
        // A shell another watcher started is on that watcher's terminal; ours keeps the
        // screen.
        case News::Kind::kNothing:
        case News::Kind::kScreen:
        case News::Kind::kShellStart:
        case News::Kind::kShellEnd: break;
        case News::Kind::kBell:
            if (toPage_.size() < kMaxBells) ToPage("b");
            break;
        case News::Kind::kHolder:
            keys_ = news.keys;
            holder_ = news.text;
            SayHolder();
            break;
        case News::Kind::kEnded:
            DrawScreen();
            End("The door on node " + name_ + " has ended.");
            break;
        case News::Kind::kRefused: End("Node " + name_ + ": " + news.text); break;
    }
}

void Channel::SayHolder() {
    ToPage(std::string("h") + (keys_ ? "1" : "0") + holder_);
}

// Messages wait here, not in a blocking send, while the door is too busy to read them.
void Channel::SendToDoor() {
    while (!toDoor_.empty() && door_.is_open()) {
        int sent =
            watch::Send(door_.native_handle(), toDoor_.front().data(), toDoor_.front().size());
        if (sent < 0) {
            End("The connection to node " + name_ + " was lost.");
            return;
        }
        // The door can take no more now: the message stays at the front and is tried again when
        // the socket is writable, so keys keep their order.
        if (sent == 0) {
            if (doorWriteWaiting_) return;
            doorWriteWaiting_ = true;
            door_.async_wait(asio::posix::descriptor_base::wait_write,
                             [self = shared_from_this()](ErrorCode ec) {
                                 self->doorWriteWaiting_ = false;
                                 if (!ec) self->SendToDoor();
                             });
            return;
        }
        toDoor_.pop_front();
    }
}

void Channel::ReadPage() {
    ws_.async_read(fromPage_,
                   [self = shared_from_this()](ErrorCode ec, size_t) { self->PageSaid(ec); });
}

void Channel::PageSaid(ErrorCode ec) {
    if (ec) {
        // The page closed or went: detached, and the door goes on.
        pageGone_ = true;
        CloseDoor();
        return;
    }
    std::string message = beast::buffers_to_string(fromPage_.data());
    // Without this the next message would be appended to this one in the buffer.
    fromPage_.consume(fromPage_.size());
    if (ws_.got_text() && attached_ && keys_ && !ended_) {
        BrowserInput input = ReadBrowserInput(message);
        for (const pc::host::PcKey& key : input.keys) {
            // A full queue drops the rest of the paste and keeps the keys already waiting.
            if (toDoor_.size() >= kMaxQueued) break;
            std::string k(1, static_cast<char>(watch::kKey));
            k += static_cast<char>(key.ascii);
            k += static_cast<char>(key.scan);
            toDoor_.push_back(std::move(k));
        }
        SendToDoor();
    }
    ReadPage();
}

void Channel::ToPage(std::string message) {
    if (pageGone_) return;
    toPage_.push_back(std::move(message));
    if (!writing_) WritePage();
}

void Channel::WritePage() {
    if (toPage_.empty()) {
        // Reached with nothing left in the queue, so the "e" text goes out before the close.
        // Clearing closing_ keeps the close from being started twice.
        if (closing_ && !pageGone_) {
            closing_ = false;
            ws_.async_close(websocket::close_code::normal,
                            [self = shared_from_this()](ErrorCode) {});
        }
        return;
    }
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(toPage_.front()),
                    [self = shared_from_this()](ErrorCode ec, size_t) { self->Written(ec); });
}

void Channel::Written(ErrorCode ec) {
    writing_ = false;
    if (ec) {
        pageGone_ = true;
        toPage_.clear();
        CloseDoor();
        return;
    }
    toPage_.pop_front();
    if (screenWaiting_ && !ended_) DrawScreen();
    WritePage();
}

void Channel::DrawScreen() {
    // Tested before Draw, so the changes stay in screen_ for a later draw.
    if (toPage_.size() >= kMaxPagePending) {
        screenWaiting_ = true;
        return;
    }
    screenWaiting_ = false;
    std::string bytes = screen_.Draw();
    if (!bytes.empty()) ToPage("s" + bytes);
}

// The first reason wins; later calls do nothing. The text only joins the queue here, and WritePage
// closes the WebSocket after it.
void Channel::End(const std::string& text) {
    if (ended_) return;
    ended_ = true;
    CloseDoor();
    closing_ = true;
    ToPage("e" + text);
}

// May be called repeatedly: with door_ closed it returns at once. The detach is tried once and its
// result ignored, since the socket is closed right after.
void Channel::CloseDoor() {
    if (!door_.is_open()) return;
    if (attached_) {
        uint8_t detach = watch::kDetach;
        watch::Send(door_.native_handle(), &detach, 1);
    }
    ErrorCode ignored;
    door_.close(ignored);
}

}  // namespace

// Start uses shared_from_this, so the channel must be owned by a shared_ptr; once this returns,
// the pending handlers alone keep it.
void StartNodeChannel(WebContext& context, beast::tcp_stream stream,
                      http::request<http::string_body> request) {
    std::make_shared<Channel>(context, std::move(stream), std::move(request))->Start();
}

}  // namespace doorwatch::web
