// `doorwatch --web`: the web view's server. An HTTP server on one address that serves the
// list of nodes and a page per node, and a WebSocket per node page that is attached to the
// door as a doorwatch in a terminal is: the same sockets, the same trust, the same keys.
#pragma once

#include <string>
#include <vector>

#include "platform/host/watch/WatchFolder.h"
#include "tools/doorwatch/web/WebAddress.h"

namespace doorwatch::web {

struct WebOptions {
    WebAddress address;
    // Origins besides the view's own that a node page may come from (a reverse proxy's).
    std::vector<std::string> origins;
};

// Serves until SIGINT, SIGTERM or SIGHUP; the address with its token goes to standard
// output once listening. Returns the exit status (1 when it cannot listen).
int ServeWeb(const std::vector<pc::host::WatchPlace>& places, const WebOptions& options);

}  // namespace doorwatch::web
