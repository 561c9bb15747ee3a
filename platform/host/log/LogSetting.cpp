// The session log's setting, read as the sysop wrote it.
#include "platform/host/log/LogSetting.h"

#include <strings.h>
#include <syslog.h>

#include <cstdlib>

namespace pc::host {

namespace {

struct Facility {
    const char* name;
    int value;
};

constexpr Facility kFacilities[] = {
    {"user", LOG_USER},     {"daemon", LOG_DAEMON}, {"local0", LOG_LOCAL0}, {"local1", LOG_LOCAL1},
    {"local2", LOG_LOCAL2}, {"local3", LOG_LOCAL3}, {"local4", LOG_LOCAL4}, {"local5", LOG_LOCAL5},
    {"local6", LOG_LOCAL6}, {"local7", LOG_LOCAL7},
};

constexpr const char* kForms = "syslog, syslog:FACILITY, none or an absolute path";

}  // namespace

LogSetting ParseLogSetting(const std::string& text, const std::string& named) {
    LogSetting s;
    if (text.empty() || strcasecmp(text.c_str(), "syslog") == 0) return s;
    if (strcasecmp(text.c_str(), "none") == 0) {
        s.kind = LogSetting::Kind::kNone;
        return s;
    }
    if (text[0] == '/') {
        s.kind = LogSetting::Kind::kFile;
        s.path = text;
        return s;
    }
    if (strncasecmp(text.c_str(), "syslog:", 7) == 0) {
        std::string name = text.substr(7);
        for (const Facility& f : kFacilities) {
            if (strcasecmp(name.c_str(), f.name) == 0) {
                s.facility = f.value;
                return s;
            }
        }
        s.warning = named + " '" + text + "': facility '" + name +
                    "' is not user, daemon or local0-local7; the log goes to syslog as user";
        return s;
    }
    s.warning = named + " '" + text + "' is not " + kForms + "; the log goes to syslog";
    return s;
}

// The last -LOG counts, as the last -CHARSET does.
LogSetting LogSettingOf(int argc, char** argv) {
    const char* env = std::getenv("DOORLIB_LOG");
    LogSetting s = ParseLogSetting(env != nullptr ? env : "", "DOORLIB_LOG");
    for (int i = 2; i < argc && argv[i] != nullptr; ++i) {
        if (strcasecmp(argv[i], "-LOG") != 0) continue;
        if (i + 1 >= argc || argv[i + 1] == nullptr) {
            s = LogSetting();
            s.warning = std::string(argv[i]) + " needs " + kForms + "; the log goes to syslog";
            break;
        }
        s = ParseLogSetting(argv[i + 1], argv[i]);
        ++i;
    }
    return s;
}

int LogNodeOf(int argc, char** argv) {
    int node = -1;
    for (int i = 2; i + 1 < argc && argv[i] != nullptr; ++i) {
        if (strcasecmp(argv[i], "-N") != 0 && strcasecmp(argv[i], "-NODE") != 0) continue;
        char* end = nullptr;
        const char* value = argv[++i];
        if (value == nullptr) break;
        long n = std::strtol(value, &end, 10);
        node = end != value && *end == '\0' && n >= 0 && n <= 32767 ? static_cast<int>(n) : -1;
    }
    return node;
}

}  // namespace pc::host
