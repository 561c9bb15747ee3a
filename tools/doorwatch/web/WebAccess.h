// Who may use the web view: a request carries the token doorwatch printed with its
// address, and a WebSocket comes from a page of an origin the view was told of. Both are
// checked before anything else is read of a request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace doorwatch::web {

// Bytes of randomness in a token (256 bits), shown as hex.
constexpr size_t kTokenBytes = 32;

// A fresh token from the kernel's random source; "" when it gives none.
std::string NewToken();

// The value of a query parameter of a request target ("/node?name=4&token=ab"), percent
// decoding left out: the names and values the view uses need none. Empty when absent.
std::string QueryValue(std::string_view target, std::string_view name);

// The path of a request target, without its query.
std::string_view TargetPath(std::string_view target);

// Whether the target carries the token, compared in time that does not depend on where
// the two first differ.
bool TargetHasToken(std::string_view target, const std::string& token);

// scheme://host[:port] in the form browsers send in Origin: lower case, the default port
// left out, no path. "" for anything that is not an http or https origin.
std::string NormalOrigin(std::string_view origin);

// Whether a WebSocket's Origin is one of the allowed ones (each in any form NormalOrigin
// takes). A request without an Origin is refused: every browser sends one.
bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed);

}  // namespace doorwatch::web
