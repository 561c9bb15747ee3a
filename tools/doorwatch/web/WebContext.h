// What every connection of the web view shares: the token, the origins a WebSocket may
// come from, and the surveys of the nodes.
#pragma once

#include <string>
#include <vector>

#include "tools/doorwatch/web/Surveys.h"

namespace doorwatch::web {

struct WebContext {
    std::string token;
    std::vector<std::string> origins;
    Surveys& surveys;
    // How a watcher from here is named to the door and the other watchers: user@web.
    std::string watcher;
};

}  // namespace doorwatch::web
