// Compressing a test's bytes with zlib, for the callers that send a compressed stream.
#include "tests/support/ZlibStream.h"

#include <zlib.h>

#include <stdexcept>

namespace testsupport {

std::string ZlibStream(std::string_view bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

}  // namespace testsupport
