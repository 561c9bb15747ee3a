// The list page's data: the nodes a survey found and what it refused, as JSON.
#pragma once

#include <string>

#include "tools/doorwatch/NodeList.h"

namespace doorwatch::web {

// {"nodes":[{"name","node","user","state","caller","door","minutes","keys"}...],
//  "refused":["line"...]}; state is "answered", "busy" or "denied".
std::string NodesJson(const Survey& survey);

// A JSON string of UTF-8 text, quotes included; control characters escaped.
std::string JsonString(const std::string& utf8);

}  // namespace doorwatch::web
