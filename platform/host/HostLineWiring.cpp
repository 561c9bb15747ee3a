// The host's line behind each COM port.
#include "platform/host/HostLineWiring.h"

namespace pc::host {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

HostLineWiring::HostLineWiring(const std::array<std::optional<std::string>, 4>& settings)
    : sysop_(settings) {
    for (int i = 0; i < 4; ++i) effective_[i] = sysop_[i].value_or(DefaultSetting(i));
}

std::string HostLineWiring::DefaultSetting(int portIndex) {
    return "/dev/ttyS" + std::to_string(portIndex);
}

std::string HostLineWiring::Source(int portIndex) const {
    return sysop_[portIndex] ? "DOORLIB_COM" + std::to_string(portIndex + 1) : "default";
}

bool HostLineWiring::Wire(int portIndex, const PassedLine& line) {
    (void)portIndex;
    (void)line;
    return false;
}

// Standard I/O, an inherited descriptor and a listener are always a caller; a device may be
// a modem nobody has dialled.
bool HostLineWiring::ReachesCaller(int portIndex) {
    if (!sysop_[portIndex]) return false;
    const std::string& setting = *sysop_[portIndex];
    return setting == "stdio" || StartsWith(setting, "stdio,") || StartsWith(setting, "fd:") ||
           StartsWith(setting, "listen:");
}

}  // namespace pc::host
