// A node page's WebSocket, attached to one door: the door's screen goes to the page as
// terminal bytes (CellScreen's, as doorwatch draws a terminal), who has the keys as a
// line of its own, and the page's keys go to the door while this page has them.
//
// To the page, text messages whose first character says what they are:
//   s BYTES    bytes for the page's 80x25 terminal
//   h 1|0 WHO  this page has the keys (1) or watches, WHO has them
//   b          the bell
//   e TEXT     the end: the door ended, refused, or could not be reached
// From the page: BrowserInput's messages.
#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>

#include "tools/doorwatch/web/WebContext.h"

namespace doorwatch::web {

// Takes the upgrade request's connection; runs until the page or the door goes.
void StartNodeChannel(WebContext& context, boost::beast::tcp_stream stream,
                      boost::beast::http::request<boost::beast::http::string_body> request);

}  // namespace doorwatch::web
