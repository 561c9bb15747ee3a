// The listener and the HTTP side of the web view.
#include "tools/doorwatch/web/WebServer.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/host/watch/WatchProtocol.h"
#include "tools/doorwatch/web/NodeChannel.h"
#include "tools/doorwatch/web/NodesJson.h"
#include "tools/doorwatch/web/PageFiles.h"
#include "tools/doorwatch/web/WebAccess.h"
#include "tools/doorwatch/web/WebContext.h"

namespace doorwatch::web {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;
using Request = http::request<http::string_body>;

// A request's head must come in this long (a client that trickles it holds nothing).
constexpr auto kRequestTime = std::chrono::seconds(30);
// A longer head fails the read with an HTTP parser error, which Got answers with a 400.
constexpr unsigned kHeaderLimit = 8192;
// Handle uses nothing of a request's body, so this only bounds what the parser may store: a body
// of 5000 bytes ends in a 400 too.
constexpr uint64_t kBodyLimit = 4096;

const char kNoToken[] =
    "403 Forbidden: this address needs the token doorwatch printed when it started\n"
    "(the whole address, with ?token=...).\n";
const char kBadOrigin[] =
    "403 Forbidden: a page from another origin may not attach to a node (doorwatch --origin\n"
    "names the origin of a reverse proxy).\n";

// The pages carry no secrets but the token in their address, show no other site's
// content, and may be framed by none.
void SafeHeaders(http::response<http::string_body>& res) {
    res.set(http::field::server, "doorwatch");
    // A page can have the token written into it, so no cache may keep a copy.
    res.set(http::field::cache_control, "no-store");
    // The token is in the query of the address, which a Referer header would pass on.
    res.set("Referrer-Policy", "no-referrer");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("X-Frame-Options", "DENY");
    res.set("Content-Security-Policy",
            "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "connect-src 'self'; img-src 'self' data:; font-src 'self'; base-uri 'none'; "
            "form-action 'none'; frame-ancestors 'none'");
}

std::string WithToken(std::string_view body, const std::string& token) {
    std::string out(body);
    const std::string mark = "@TOKEN@";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at)) {
        out.replace(at, mark.size(), token);
        // Going on behind the inserted text keeps a token that held the mark from being replaced
        // again without end. With the token "xyz", "a@TOKEN@b" has its mark at 1 and becomes
        // "axyzb", and the search resumes at 4, the "b".
        at += token.size();
    }
    return out;
}

// One connection, one request at a time: Read, Got, Handle and Respond follow each other, and
// Respond starts the next Read or calls Shut. Each pending handler holds a shared_ptr to the
// session, which is destroyed when the last one is gone; hence it must be made with make_shared.
// An upgrade to a WebSocket takes the stream away and ends this cycle.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(WebContext& context, tcp::socket socket)
        : context_(context), stream_(std::move(socket)) {}

    void Read() {
        // A parser takes one message only, so each request gets a new one; its limits must be set
        // again with it.
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kBodyLimit);
        // One deadline for the whole request, not for each piece of it. On a kept connection it
        // also bounds the wait for the next request.
        stream_.expires_after(kRequestTime);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](ErrorCode ec, size_t) { self->Got(ec); });
    }

  private:
    void Got(ErrorCode ec) {
        if (ec) {
            // A bad request gets its answer; a closed, cut or stalled one goes.
            const bool parsed = ec.category() == ErrorCode(http::error::bad_target).category();
            // These two share the parser's error category but mean that the client closed between
            // requests or in the middle of one. A timeout comes from another category and fails
            // the test above.
            if (parsed && ec != http::error::end_of_stream && ec != http::error::partial_message) {
                // After a parse error nobody can tell where the next request would begin, so the
                // connection is not kept.
                Respond(http::status::bad_request, false, "text/plain; charset=utf-8",
                        "400 Bad Request\n", false);
                return;
            }
            Shut();
            return;
        }
        Handle(parser_->release());
    }

    // The token is checked before path and method, so a client without it gets the same 403 for
    // every target and learns nothing about which ones exist.
    void Handle(Request request) {
        const std::string target(request.target());
        const bool keepAlive = request.keep_alive();
        const bool head = request.method() == http::verb::head;
        if (!TargetHasToken(target, context_.token)) {
            Respond(http::status::forbidden, keepAlive, "text/plain; charset=utf-8", kNoToken,
                    head);
            return;
        }
        std::string_view path = TargetPath(target);
        // Browsers let a page of any site open a WebSocket to any host, so the Origin header is
        // compared here besides the token. The refusals of an upgrade close the connection.
        if (beast::websocket::is_upgrade(request)) {
            if (path != "/watch") {
                Respond(http::status::not_found, false, "text/plain; charset=utf-8",
                        "404 Not Found\n", false);
            } else if (!OriginAllowed(request[http::field::origin], context_.origins)) {
                Respond(http::status::forbidden, false, "text/plain; charset=utf-8", kBadOrigin,
                        false);
            } else {
                // The deadline set in Read would otherwise still be running on the stream and cut
                // the node's channel after 30 seconds.
                stream_.expires_never();
                StartNodeChannel(context_, std::move(stream_), std::move(request));
            }
            return;
        }
        if (request.method() != http::verb::get && !head) {
            Respond(http::status::method_not_allowed, keepAlive, "text/plain; charset=utf-8",
                    "405 Method Not Allowed\n", head);
            return;
        }
        if (path == "/nodes") {
            // No read or write is pending while the survey is awaited, so the callback's self is
            // what keeps the session alive.
            context_.surveys.Ask(
                [self = shared_from_this(), keepAlive, head](std::shared_ptr<const Survey> survey) {
                    self->Respond(http::status::ok, keepAlive, "application/json; charset=utf-8",
                                  NodesJson(*survey), head);
                });
            return;
        }
        const PageFile* file = FindPageFile(path);
        if (file == nullptr) {
            Respond(http::status::not_found, keepAlive, "text/plain; charset=utf-8",
                    "404 Not Found\n", head);
            return;
        }
        Respond(http::status::ok, keepAlive, file->type,
                file->hasToken ? WithToken(file->body, context_.token) : std::string(file->body),
                head);
    }

    void Respond(http::status status, bool keepAlive, std::string_view type, std::string body,
                 bool head) {
        // The write works on a reference to the response, so its handler shares ownership until it
        // has finished. 11 stands for HTTP/1.1.
        auto res = std::make_shared<http::response<http::string_body>>(status, 11);
        SafeHeaders(*res);
        res->set(http::field::content_type, type);
        res->keep_alive(keepAlive);
        res->body() = std::move(body);
        // Content-Length is set from the body here, so the body may be cleared only afterwards:
        // HEAD for an unknown path announces the 14 bytes of "404 Not Found\n" and sends none of
        // them.
        res->prepare_payload();
        if (head) res->body().clear();
        stream_.expires_after(kRequestTime);
        http::async_write(stream_, *res,
                          [self = shared_from_this(), res, keepAlive](ErrorCode ec, size_t) {
                              if (!ec && keepAlive) {
                                  self->Read();
                              } else {
                                  self->Shut();
                              }
                          });
    }

    // Ends the sending side first, then closes. The client may be gone already, so a failed
    // shutdown is ignored.
    void Shut() {
        ErrorCode ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    WebContext& context_;
    beast::tcp_stream stream_;
    // Kept from one Read to the next, as it may already hold the start of the following request.
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

// Takes one connection and then queues itself again, also after a failed accept; only a cancelled
// one ends the chain. Both references are used by later handlers, so they must outlive the running
// of the io_context.
void Accept(tcp::acceptor& acceptor, WebContext& context) {
    acceptor.async_accept([&acceptor, &context](ErrorCode ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) std::make_shared<HttpSession>(context, std::move(socket))->Read();
        Accept(acceptor, context);
    });
}

std::string WatcherName() {
    std::string user;
    if (passwd* pw = getpwuid(geteuid())) user = pw->pw_name;
    // An account without a passwd entry is named by number: uid 1000 becomes "uid 1000@web".
    if (user.empty()) user = "uid " + std::to_string(geteuid());
    return pc::host::watch::CleanDescription(user + "@web");
}

// The address to bind: a literal as it is, a name as the resolver has it (IPv4 first).
bool Endpoint(asio::io_context& io, const WebAddress& address, tcp::endpoint* endpoint,
              std::string* error) {
    ErrorCode ec;
    tcp::resolver resolver(io);
    auto results = resolver.resolve(address.host, std::to_string(address.port),
                                    tcp::resolver::numeric_service | tcp::resolver::passive, ec);
    if (ec || results.empty()) {
        *error = address.host + ": " + (ec ? ec.message() : "no address");
        return false;
    }
    *endpoint = results.begin()->endpoint();
    for (const auto& r : results) {
        if (r.endpoint().address().is_v4()) {
            *endpoint = r.endpoint();
            break;
        }
    }
    return true;
}

}  // namespace

int ServeWeb(const std::vector<pc::host::WatchPlace>& places, const WebOptions& options) {
    // Writing to a connection the other end has closed must fail with an error, not end the
    // process.
    signal(SIGPIPE, SIG_IGN);
    // Run by this thread alone, so the sessions' handlers take turns and need no lock.
    asio::io_context io(1);
    tcp::endpoint endpoint;
    std::string error;
    if (!Endpoint(io, options.address, &endpoint, &error)) {
        std::fprintf(stderr, "doorwatch: --web: %s\n", error.c_str());
        return 1;
    }
    tcp::acceptor acceptor(io);
    ErrorCode ec;
    acceptor.open(endpoint.protocol(), ec);
    // Lets a restarted view bind its port while old connections linger in TIME_WAIT. Each step
    // runs only if ec is still clear, so ec keeps the first failure.
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::fprintf(stderr, "doorwatch: --web: cannot listen on %s:%d: %s\n",
                     UrlHost(options.address.host).c_str(), options.address.port,
                     ec.message().c_str());
        return 1;
    }
    // Asked of the socket, since a requested port 0 is known only after binding; the origins and
    // the printed address need the real one.
    const int port = acceptor.local_endpoint().port();
    std::string token = NewToken();
    if (token.empty()) {
        std::fprintf(stderr, "doorwatch: --web: the system gave no random bytes for a token\n");
        return 1;
    }
    std::vector<std::string> origins = OwnOrigins(options.address.host, port);
    origins.insert(origins.end(), options.origins.begin(), options.origins.end());

    Surveys surveys(io, places, geteuid());
    // Sessions keep a reference to this, so it has to stay in place until run returns.
    WebContext context{token, origins, surveys, WatcherName()};
    Accept(acceptor, context);

    asio::signal_set signals(io, SIGINT, SIGTERM, SIGHUP);
    // Stopping does not wait for open sessions; run returns and the exit status is 0.
    signals.async_wait([&io](ErrorCode, int) { io.stop(); });

    std::printf("doorwatch: the web view is at http://%s:%d/?token=%s\n",
                UrlHost(options.address.host).c_str(), port, token.c_str());
    std::printf("Anyone with this address may use the sysop's keys; Ctrl-C ends the view.\n");
    // Into a pipe or file the output is buffered, and the address would not appear while run
    // blocks.
    std::fflush(stdout);
    io.run();
    return 0;
}

}  // namespace doorwatch::web
