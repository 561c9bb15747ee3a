// Reading the environment through getenv.
#include "platform/host/sys/Environment.h"

#include <cstdlib>

namespace pc::host {

bool GetEnvironment(const char* name, std::string* value) {
    const char* v = std::getenv(name);
    if (v == nullptr) return false;
    *value = v;
    return true;
}

std::string Environment(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

}  // namespace pc::host
