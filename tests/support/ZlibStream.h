// A zlib stream of some bytes, as a client that compresses what it sends would put it on
// the wire (the tests' hostile telnet callers).
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

std::string ZlibStream(std::string_view bytes);

}  // namespace testsupport
