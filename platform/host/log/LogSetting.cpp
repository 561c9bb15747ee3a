// The session log's setting, read as the sysop wrote it.
#include "platform/host/log/LogSetting.h"

#include <strings.h>
#include <syslog.h>

#include <cstdlib>

namespace pc::host {

namespace {

// Turns the sysop's text into a LogSetting and has no failure result: LogSettingOf picks the text,
// from the option when it was given and otherwise from the environment, and ParseLogSetting tries
// it as a keyword, a path and a facility name in turn. Text that fits none keeps the struct's
// defaults, syslog as user, and fills in the warning.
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
    // The prefix is 7 characters, so "syslog:LOCAL3" leaves "LOCAL3", which matches local3 in any
    // case; a bare "syslog:" leaves an empty name and ends in the warning.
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

LogSetting LogSettingOf(const OptionValue& option) {
    if (!option.given) {
        const char* env = std::getenv("DOORLIB_LOG");
        return ParseLogSetting(env != nullptr ? env : "", "DOORLIB_LOG");
    }
    // An empty value still counts as given: it parses as plain syslog, and DOORLIB_LOG is not
    // read.
    if (option.hasValue) return ParseLogSetting(option.value, option.name);
    LogSetting s;
    s.warning = option.name + " needs " + kForms + "; the log goes to syslog";
    return s;
}

}  // namespace pc::host
