// The host's line behind each COM port.
#include "platform/host/HostLineWiring.h"

#include "platform/host/LineFactory.h"

namespace pc::host {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

HostLineWiring::HostLineWiring(const std::array<std::optional<std::string>, 4>& settings,
                               Attach attach)
    : sysop_(settings), attach_(std::move(attach)) {
    for (int i = 0; i < 4; ++i) effective_[i] = sysop_[i].value_or(DefaultSetting(i));
}

std::string HostLineWiring::DefaultSetting(int portIndex) {
    return "/dev/ttyS" + std::to_string(portIndex);
}

std::string HostLineWiring::Source(int portIndex) const {
    if (sysop_[portIndex]) return "DOORLIB_COM" + std::to_string(portIndex + 1);
    return passed_[portIndex] ? "passed by the BBS" : "default";
}

// The sysop's setting stands; the default device gives way.
bool HostLineWiring::Wire(int portIndex, const PassedLine& line) {
    if (sysop_[portIndex]) return false;
    std::string setting;
    Line* built = CreatePassedLine(line, &setting);
    effective_[portIndex] = setting;
    passed_[portIndex] = true;
    if (attach_) attach_(portIndex, built, setting);
    return true;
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
